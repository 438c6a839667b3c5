#pragma once

#include <array>
#include <cstdint>

// sRGB, linear RGB, CIE XYZ and L* conversions used by the colour scheme.
namespace aktenhort::look::color {

using Argb = std::uint32_t;
// Linear RGB with channels scaled to 0..100 (Y of white is 100).
using LinearRgb = std::array<double, 3>;

constexpr int redOf(Argb argb)
{
    return int((argb >> 16) & 0xff);
}
constexpr int greenOf(Argb argb)
{
    return int((argb >> 8) & 0xff);
}
constexpr int blueOf(Argb argb)
{
    return int(argb & 0xff);
}
Argb argbFromRgb(int red, int green, int blue);

// One 8-bit sRGB channel to linear light (0..100) and back (rounded, clamped).
double linearized(int channel);
int delinearized(double linear);

LinearRgb linearRgbFromArgb(Argb argb);
Argb argbFromLinearRgb(const LinearRgb &rgb);

// CIE Y (0..100) of linear sRGB.
double yFromLinearRgb(const LinearRgb &rgb);
std::array<double, 3> xyzFromLinearRgb(const LinearRgb &rgb);
LinearRgb linearRgbFromXyz(const std::array<double, 3> &xyz);

// L* (tone) and relative luminance Y (0..100).
double yFromLstar(double lstar);
double lstarFromY(double y);
double lstarFromArgb(Argb argb);
// The grey with the given L*.
Argb argbFromLstar(double lstar);

// D65 white point in XYZ, Y = 100.
const std::array<double, 3> &whitePointD65();

double sanitizeDegrees(double degrees);

} // namespace aktenhort::look::color
