// Digests of whole EPROM images worked out without korandel (tools/golden_image.py), for the tests to compare with.
#pragma once

/// SHA-256 of the image of the bars pattern (picture 1) and the crosshatch pattern (picture 2).
inline constexpr const char* BARS_CROSSHATCH_IMAGE_SHA256 =
    "0f3a925770f19c220abc2c089d031727ad4e68d30c7b359ac997d34fbe99950b";
