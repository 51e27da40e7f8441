// The draw-command pen: short command strings that move a point over the surface and draw lines in one of the
// 16 attributes. It shares the surface with the text console and never touches the text cursor.
#pragma once

#include <cstdint>
#include <source_location>
#include <string_view>

#include "console/text_console.h"

/// Where the pen stands after the screen is set or cleared: the centre of the surface.
constexpr int16_t PEN_HOME_X = SCREEN_WIDTH / 2;
constexpr int16_t PEN_HOME_Y = SCREEN_HEIGHT / 2;
/// The pen's colour after the screen is set or cleared.
constexpr uint8_t PEN_HOME_COLOUR = 15;

/// Interprets `commands` (B, C n, L/R/U/D [n], M x,y and M±x,±y; either case, blanks and tabs skipped) from
/// left to right. Error 5 for a string it cannot interpret or when the screen is not in the graphics mode.
void pen_draw(Console& console, std::string_view commands, std::source_location where = std::source_location::current());

/// Puts the pen at the centre of the surface with colour 15 and no blank move pending.
void pen_reset(Console& console);
