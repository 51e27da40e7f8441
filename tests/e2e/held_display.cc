/*
 * Opens the X display at construction and closes it at destruction, when it opened.
 */
#include "e2e/held_display.h"

#include <X11/Xlib.h>

HeldDisplay::HeldDisplay(const std::string& display) : connection(XOpenDisplay(display.c_str())) {}

HeldDisplay::~HeldDisplay() {
  if (connection) XCloseDisplay(static_cast<::Display*>(connection));
}
