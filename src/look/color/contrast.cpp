/*
 * Measures contrast between tones and finds tones that reach a wanted ratio. Tones are turned into
 * luminance Y, where the ratio formula can be solved directly, and the answer is turned back into
 * a tone.
 */
#include "look/color/contrast.h"

#include "look/color/color_space.h"

#include <algorithm>
#include <cmath>

namespace aktenhort::look::color::contrast {

namespace {

double ratioOfYs(double y1, double y2)
{
    // Sorting makes the order of the arguments irrelevant. White on black gives 105 / 5 = 21.
    const double light = std::max(y1, y2);
    const double dark = std::min(y1, y2);
    return (light + 5.0) / (dark + 5.0);
}

// A result that misses the ratio by more than this counts as unreachable;
// the 0.4 tone margin keeps the ratio after gamut mapping. Both figures are
// those of the Material colour library.
constexpr double kRatioTolerance = 0.04;
constexpr double kToneMargin = 0.4;

} // namespace

double ratioOfTones(double toneA, double toneB)
{
    toneA = std::clamp(toneA, 0.0, 100.0);
    toneB = std::clamp(toneB, 0.0, 100.0);
    return ratioOfYs(yFromLstar(toneA), yFromLstar(toneB));
}

double lighter(double tone, double ratio)
{
    if (tone < 0.0 || tone > 100.0)
        return -1.0;
    const double darkY = yFromLstar(tone);
    const double lightY = ratio * (darkY + 5.0) - 5.0;
    const double reached = ratioOfYs(lightY, darkY);
    if (reached < ratio && std::abs(reached - ratio) > kRatioTolerance)
        return -1.0;
    // Tone 50 at ratio 4.5 needs Y of about 100.4, which lies beyond white, so the range test
    // returns -1.
    const double result = lstarFromY(lightY) + kToneMargin;
    return (result < 0.0 || result > 100.0) ? -1.0 : result;
}

double darker(double tone, double ratio)
{
    if (tone < 0.0 || tone > 100.0)
        return -1.0;
    const double lightY = yFromLstar(tone);
    const double darkY = (lightY + 5.0) / ratio - 5.0;
    const double reached = ratioOfYs(lightY, darkY);
    if (reached < ratio && std::abs(reached - ratio) > kRatioTolerance)
        return -1.0;
    // Tone 100 at ratio 4.5 needs Y of about 18.3, tone 49.9, and gives about 49.5 after the
    // margin.
    const double result = lstarFromY(darkY) - kToneMargin;
    return (result < 0.0 || result > 100.0) ? -1.0 : result;
}

double lighterUnsafe(double tone, double ratio)
{
    // Valid tones are never negative, so the sign alone marks failure. Callers must measure the
    // ratio of the fallback themselves.
    const double safe = lighter(tone, ratio);
    return safe < 0.0 ? 100.0 : safe;
}

double darkerUnsafe(double tone, double ratio)
{
    const double safe = darker(tone, ratio);
    return safe < 0.0 ? 0.0 : safe;
}

} // namespace aktenhort::look::color::contrast
