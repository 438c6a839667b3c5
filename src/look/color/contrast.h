#pragma once

// WCAG contrast ratios between tones (L*), and tones that reach a ratio.
namespace aktenhort::look::color::contrast {

double ratioOfTones(double toneA, double toneB);

// The lightest/darkest tone that reaches the ratio against `tone`, or -1
// when no tone in 0..100 does.
double lighter(double tone, double ratio);
double darker(double tone, double ratio);

// As above, but 100 (lighter) or 0 (darker) when the ratio is out of reach.
double lighterUnsafe(double tone, double ratio);
double darkerUnsafe(double tone, double ratio);

} // namespace aktenhort::look::color::contrast
