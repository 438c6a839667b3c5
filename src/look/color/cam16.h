#pragma once

#include "look/color/color_space.h"

// CAM16 colour appearance model (Li et al., "Comprehensive color solutions:
// CAM16, CAT16, and CAM16-UCS", 2017) under fixed sRGB-like viewing
// conditions, as the Material colour system uses it for hue and chroma.
namespace aktenhort::look::color {

struct Cam16 {
    double hue = 0;    // degrees, 0 <= hue < 360
    double chroma = 0; // C
    double j = 0;      // lightness J
};

Cam16 cam16FromLinearRgb(const LinearRgb &rgb);
Cam16 cam16FromArgb(Argb argb);

// Linear RGB of a CAM16 colour; channels may fall outside 0..100 when the
// colour lies outside the sRGB gamut.
LinearRgb linearRgbFromCam16(double j, double chroma, double hue);

} // namespace aktenhort::look::color
