/*
 * Builds pixel converters on Little CMS. Each public function opens the embedded ICC profile,
 * checks its colour space and makes a transform held by a shared_ptr captured in the returned
 * std::function, so the transform lives as long as any copy of that function. profile_light
 * returns null when no RGB transform can be made; cmyk_to_srgb instead falls back to a plain
 * ink-on-white formula.
 */
#include "pictures/colour_profile.h"

#include <lcms2.h>

#include <memory>

namespace {

using Profile = std::unique_ptr<void, decltype(&cmsCloseProfile)>;
using Transform = std::shared_ptr<void>;

// The profile of sRGB's primaries and white point with linear tone curves: the light that fitting works in.
Profile linear_srgb_profile() {
  // D65 white and the sRGB primaries; tone curves of gamma 1.0 keep the values linear.
  const cmsCIExyY white{0.3127, 0.3290, 1.0};
  const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
  cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
  cmsToneCurve* curves[3] = {linear, linear, linear};
  Profile profile(cmsCreateRGBProfile(&white, &primaries, curves), cmsCloseProfile);
  cmsFreeToneCurve(linear);
  return profile;
}

Profile open_profile(std::span<const uint8_t> icc) {
  // An empty span gives a null profile without calling Little CMS; unique_ptr does not call its
  // deleter on null.
  return Profile(icc.empty() ? nullptr : cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size())),
                 cmsCloseProfile);
}

// A transform between two profiles, shareable between threads (no cache of the last colour).
Transform make_transform(const Profile& from, cmsUInt32Number from_format, const Profile& to,
                         cmsUInt32Number to_format) {
  cmsHTRANSFORM transform = cmsCreateTransform(from.get(), from_format, to.get(), to_format, INTENT_PERCEPTUAL,
                                               cmsFLAGS_NOCACHE);
  if (transform == nullptr) return nullptr;
  return Transform(transform, cmsDeleteTransform);
}

}  // namespace

LightOf profile_light(std::span<const uint8_t> icc, int pixel_bytes) {
  const Profile source = open_profile(icc);
  if (source == nullptr || cmsGetColorSpace(source.get()) != cmsSigRgbData) return nullptr;
  const Profile light = linear_srgb_profile();
  if (light == nullptr) return nullptr;
  // Four-byte pixels are read as RGBA so that alpha is skipped; the output is always three floats
  // a pixel.
  const cmsUInt32Number from_format = pixel_bytes == 4 ? TYPE_RGBA_8 : TYPE_RGB_8;
  const Transform transform = make_transform(source, from_format, light, TYPE_RGB_FLT);
  if (transform == nullptr) return nullptr;
  return [transform](const uint8_t* in, int count, float* out) {
    cmsDoTransform(transform.get(), in, out, static_cast<cmsUInt32Number>(count));
  };
}

CmykToSrgb cmyk_to_srgb(bool inverted, std::span<const uint8_t> icc) {
  const Profile source = open_profile(icc);
  if (source != nullptr && cmsGetColorSpace(source.get()) == cmsSigCmykData) {
    const Profile srgb(cmsCreate_sRGBProfile(), cmsCloseProfile);
    const Transform transform = make_transform(source, inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8, srgb, TYPE_RGB_8);
    if (transform != nullptr) {
      return [transform](const uint8_t* in, int count, uint8_t* out) {
        cmsDoTransform(transform.get(), in, out, static_cast<cmsUInt32Number>(count));
      };
    }
  }
  return [inverted](const uint8_t* in, int count, uint8_t* out) {
    for (int i = 0; i < count; ++i, in += 4, out += 3) {
      // What is left of white under each ink, 0 to 255.
      const int key = inverted ? in[3] : 255 - in[3];
      for (int c = 0; c < 3; ++c) {
        const int left = inverted ? in[c] : 255 - in[c];
        // Multiplying the two remainders and dividing by 255, with 127 added first, rounds to
        // nearest: no cyan (left 255) under key 128 gives (32640 + 127) / 255 = 128.
        out[c] = static_cast<uint8_t>((left * key + 127) / 255);
      }
    }
  };
}
