// Digests of whole EPROM images worked out without korandel (tools/golden_image.py), for the tests to compare with.
#pragma once

/// SHA-256 of the image of the bars pattern (picture 1) and the crosshatch pattern (picture 2).
inline constexpr const char* BARS_CROSSHATCH_IMAGE_SHA256 =
    "caf61ea047504e1331765a5e06da5f30e6b655b017dc76a9a5c66967fd08a142";
