#pragma once

#include "look/color/color_space.h"

// HCT: CAM16 hue and chroma with CIE L* as tone, the colour space of the
// Material colour system.
namespace aktenhort::look::color {

struct Hct {
    double hue = 0;
    double chroma = 0;
    double tone = 0;

    static Hct fromArgb(Argb argb);
};

// The sRGB colour with the given hue and tone whose chroma comes closest to
// the requested one: exactly that chroma when sRGB holds it, otherwise the
// most colourful colour of that hue and tone.
Argb argbFromHct(double hue, double chroma, double tone);

} // namespace aktenhort::look::color
