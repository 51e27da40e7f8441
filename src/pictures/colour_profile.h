// A picture's embedded colour profile (ICC), turned into the linear light of sRGB's primaries by Little CMS.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

/// Turns `count` pixels at `in` into the linear light of their red, green and blue (sRGB's primaries and white,
/// 0 to 1), three floats a pixel.
using LightOf = std::function<void(const uint8_t* in, int count, float* out)>;

/// What turns RGB pixels (`pixel_bytes` 3, or 4 with alpha last, which it leaves out) described by the ICC
/// profile `icc` into linear light; null when `icc` is no RGB profile that Little CMS can read, so that the
/// pixels are taken as sRGB. It may be called from several threads at once.
LightOf profile_light(std::span<const uint8_t> icc, int pixel_bytes);

/// Turns `count` CMYK pixels at `in`, four bytes each, into sRGB bytes at `out`, three a pixel.
using CmykToSrgb = std::function<void(const uint8_t* in, int count, uint8_t* out)>;

/// What turns CMYK pixels (each component inverted, 255 for no ink, when `inverted`: the form Adobe's programs
/// write) into sRGB: the CMYK profile `icc` when it is one that Little CMS can read, or else ink on white paper
/// (cyan, magenta and yellow each take their share of red, green or blue, and black of all three).
CmykToSrgb cmyk_to_srgb(bool inverted, std::span<const uint8_t> icc);
