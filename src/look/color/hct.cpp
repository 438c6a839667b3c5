#include "look/color/hct.h"

#include "look/color/cam16.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace aktenhort::look::color {

namespace {

// Linear RGB of the colour with this hue and chroma whose luminance is y, if
// sRGB holds it. J is found with Newton steps; Y grows roughly with J^2, so
// 2Y/J serves as the derivative.
std::optional<LinearRgb> solveForLuminance(double hue, double chroma, double y)
{
    double j = std::sqrt(y) * 11.0;
    for (int round = 0; round < 40; ++round) {
        const LinearRgb rgb = linearRgbFromCam16(j, chroma, hue);
        const double current = yFromLinearRgb(rgb);
        if (!(current > 0.0) || !std::isfinite(current))
            return std::nullopt;
        if (std::abs(current - y) < 1e-9) {
            const auto [lo, hi] = std::minmax({rgb[0], rgb[1], rgb[2]});
            if (lo < -1e-7 || hi > 100.0 + 1e-7)
                return std::nullopt;
            return LinearRgb{std::clamp(rgb[0], 0.0, 100.0), std::clamp(rgb[1], 0.0, 100.0),
                             std::clamp(rgb[2], 0.0, 100.0)};
        }
        j -= (current - y) * j / (2.0 * current);
        if (!(j > 0.0))
            return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

Hct Hct::fromArgb(Argb argb)
{
    const Cam16 cam = cam16FromArgb(argb);
    return {cam.hue, cam.chroma, lstarFromArgb(argb)};
}

Argb argbFromHct(double hue, double chroma, double tone)
{
    // Near black, white or grey there is no hue to keep.
    if (chroma < 0.0001 || tone < 0.0001 || tone > 99.9999)
        return argbFromLstar(tone);
    hue = sanitizeDegrees(hue);
    const double y = yFromLstar(tone);
    if (const auto exact = solveForLuminance(hue, chroma, y))
        return argbFromLinearRgb(*exact);

    // Out of gamut: bisect for the largest chroma sRGB still holds.
    double inside = 0.0;
    double outside = chroma;
    LinearRgb best{y, y, y}; // the grey of that luminance
    for (int step = 0; step < 48; ++step) {
        const double middle = (inside + outside) / 2.0;
        if (const auto rgb = solveForLuminance(hue, middle, y)) {
            inside = middle;
            best = *rgb;
        } else {
            outside = middle;
        }
    }
    return argbFromLinearRgb(best);
}

} // namespace aktenhort::look::color
