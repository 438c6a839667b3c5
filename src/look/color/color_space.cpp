/*
 * Implements the conversions that link 8-bit sRGB, linear RGB, XYZ and L*. Colours are decoded to
 * linear light on a 0..100 scale, where the matrices apply, and are rounded and clamped only when
 * delinearized encodes them again. Values outside the gamut therefore survive every step before
 * that one.
 */
#include "look/color/color_space.h"

#include <algorithm>
#include <cmath>

namespace aktenhort::look::color {

namespace {

// sRGB primaries with a D65 white (IEC 61966-2-1); the Y row is the
// Rec. 709 luminance weighting. Same figures as the Material colour library.
constexpr double kSrgbToXyz[3][3] = {
    {0.41233895, 0.35762064, 0.18051042},
    {0.2126, 0.7152, 0.0722},
    {0.01932141, 0.11916382, 0.95034478},
};
// Inverse of kSrgbToXyz; a change to one table needs the matching change in the other.
constexpr double kXyzToSrgb[3][3] = {
    {3.2413774792388685, -1.5376652402851851, -0.49885366846268053},
    {-0.9691452513005321, 1.8758853451067872, 0.04156585616912061},
    {0.05562093689691305, -0.20395524564742123, 1.0571799111220335},
};

// CIE L*a*b* constants: epsilon = 216/24389, kappa = 24389/27.
constexpr double kEpsilon = 216.0 / 24389.0;
constexpr double kKappa = 24389.0 / 27.0;

double labF(double t)
{
    // Both branches meet at epsilon: kappa * epsilon = 8, and (8 + 16) / 116 equals the cube root,
    // 6/29. This is L* = 8.
    return t > kEpsilon ? std::cbrt(t) : (kKappa * t + 16.0) / 116.0;
}

double labInverseF(double ft)
{
    const double cubed = ft * ft * ft;
    return cubed > kEpsilon ? cubed : (116.0 * ft - 16.0) / kKappa;
}

} // namespace

Argb argbFromRgb(int red, int green, int blue)
{
    // Alpha is always opaque. The masks wrap rather than clamp, so 256 would become 0; channels
    // from delinearized are already within 0..255.
    return 0xff000000u | (Argb(red & 0xff) << 16) | (Argb(green & 0xff) << 8) | Argb(blue & 0xff);
}

double linearized(int channel)
{
    const double v = channel / 255.0;
    const double linear = v <= 0.040449936 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    return linear * 100.0;
}

int delinearized(double linear)
{
    const double v = linear / 100.0;
    // Negative input takes the linear branch, so pow never sees it, and the clamp then makes it 0.
    const double encoded = v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
    return std::clamp(int(std::lround(encoded * 255.0)), 0, 255);
}

LinearRgb linearRgbFromArgb(Argb argb)
{
    return {linearized(redOf(argb)), linearized(greenOf(argb)), linearized(blueOf(argb))};
}

Argb argbFromLinearRgb(const LinearRgb &rgb)
{
    return argbFromRgb(delinearized(rgb[0]), delinearized(rgb[1]), delinearized(rgb[2]));
}

double yFromLinearRgb(const LinearRgb &rgb)
{
    // The weights add up to 1, so a grey with all channels at g has Y = g; argbFromLstar relies on
    // this.
    return kSrgbToXyz[1][0] * rgb[0] + kSrgbToXyz[1][1] * rgb[1] + kSrgbToXyz[1][2] * rgb[2];
}

std::array<double, 3> xyzFromLinearRgb(const LinearRgb &rgb)
{
    std::array<double, 3> xyz{};
    for (int row = 0; row < 3; ++row)
        xyz[row] =
            kSrgbToXyz[row][0] * rgb[0] + kSrgbToXyz[row][1] * rgb[1] + kSrgbToXyz[row][2] * rgb[2];
    return xyz;
}

LinearRgb linearRgbFromXyz(const std::array<double, 3> &xyz)
{
    LinearRgb rgb{};
    for (int row = 0; row < 3; ++row)
        rgb[row] =
            kXyzToSrgb[row][0] * xyz[0] + kXyzToSrgb[row][1] * xyz[1] + kXyzToSrgb[row][2] * xyz[2];
    return rgb;
}

double yFromLstar(double lstar)
{
    return 100.0 * labInverseF((lstar + 16.0) / 116.0);
}

double lstarFromY(double y)
{
    return 116.0 * labF(y / 100.0) - 16.0;
}

double lstarFromArgb(Argb argb)
{
    return lstarFromY(yFromLinearRgb(linearRgbFromArgb(argb)));
}

Argb argbFromLstar(double lstar)
{
    // L* 50 gives Y of about 18.42 and channel 119. Tones outside 0..100 end as black or white
    // through the clamp.
    const int channel = delinearized(yFromLstar(lstar));
    return argbFromRgb(channel, channel, channel);
}

const std::array<double, 3> &whitePointD65()
{
    // Matches the row sums of kSrgbToXyz, so linear RGB (100, 100, 100) maps to this white.
    static const std::array<double, 3> white{95.047, 100.0, 108.883};
    return white;
}

double sanitizeDegrees(double degrees)
{
    // fmod keeps the sign: -30 stays -30 and becomes 330, while 420 becomes 60.
    degrees = std::fmod(degrees, 360.0);
    return degrees < 0 ? degrees + 360.0 : degrees;
}

} // namespace aktenhort::look::color
