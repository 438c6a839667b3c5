/*
 * Converts colours between linear sRGB and CAM16 hue, chroma and lightness J. Both directions read
 * the same constants from Viewing, which are computed on first use. Forwards, a colour passes
 * through XYZ to cone values, which are scaled by rgbD and compressed by adapt before hue, J and
 * chroma are taken from them; linearRgbFromCam16 walks the same steps backwards. The two must
 * mirror each other, or a round trip no longer returns the colour it began with.
 */
#include "look/color/cam16.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace aktenhort::look::color {

namespace {

// CAT16 chromatic adaptation matrix and its inverse (Li et al. 2017).
constexpr double kCat16[3][3] = {
    {0.401288, 0.650173, -0.051461},
    {-0.250268, 1.204414, 0.045854},
    {-0.002079, 0.048952, 0.953127},
};
// Undoes kCat16 in linearRgbFromCam16, so the two tables may only change together.
constexpr double kCat16Inverse[3][3] = {
    {1.86206786, -1.01125463, 0.14918677},
    {0.38752654, 0.62144744, -0.00897398},
    {-0.01584150, -0.03412294, 1.04996444},
};

double lerp(double from, double to, double amount)
{
    return from + (to - from) * amount;
}

// Parameters derived once from the viewing conditions. The conditions are
// the ones of the Material colour library's default: D65 white, adapting
// luminance (200 / pi) * Y(L* = 50) / 100 cd/m2, background L* 50, average
// surround (2.0), illuminant not discounted.
struct Viewing {
    double n, aw, nbb, ncb, c, nc, fl, flRoot, z;
    double rgbD[3];

    static const Viewing &standard()
    {
        // Built once, on the first call; C++ makes this initialisation thread-safe, and the values
        // are only read afterwards.
        static const Viewing v = make();
        return v;
    }

private:
    static Viewing make()
    {
        const auto &white = whitePointD65();
        const double adaptingLuminance = (200.0 / std::numbers::pi) * yFromLstar(50.0) / 100.0;
        const double backgroundLstar = 50.0;
        const double surround = 2.0;

        double whiteCone[3];
        for (int i = 0; i < 3; ++i)
            whiteCone[i] =
                kCat16[i][0] * white[0] + kCat16[i][1] * white[1] + kCat16[i][2] * white[2];

        Viewing v{};
        const double f = 0.8 + surround / 10.0;
        // A surround of 2.0 gives f = 1.0, so the first branch applies and c = lerp(0.59, 0.69,
        // 1.0) = 0.69.
        v.c = f >= 0.9 ? lerp(0.59, 0.69, (f - 0.9) * 10.0) : lerp(0.525, 0.59, (f - 0.8) * 10.0);
        double d = f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0));
        d = std::clamp(d, 0.0, 1.0);
        v.nc = f;
        // At d = 1 the gain would bring each cone value of white to exactly 100; at the d of about
        // 0.845 reached here it goes only most of the way.
        for (int i = 0; i < 3; ++i)
            v.rgbD[i] = d * (100.0 / whiteCone[i]) + 1.0 - d;
        const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
        const double k4 = k * k * k * k;
        const double k4f = 1.0 - k4;
        v.fl = k4 * adaptingLuminance + 0.1 * k4f * k4f * std::cbrt(5.0 * adaptingLuminance);
        v.flRoot = std::pow(v.fl, 0.25);
        v.n = yFromLstar(backgroundLstar) / white[1];
        v.z = 1.48 + std::sqrt(v.n);
        v.nbb = 0.725 / std::pow(v.n, 0.2);
        v.ncb = v.nbb;
        double adaptedWhite[3];
        for (int i = 0; i < 3; ++i) {
            const double factor = std::pow(v.fl * v.rgbD[i] * whiteCone[i] / 100.0, 0.42);
            adaptedWhite[i] = 400.0 * factor / (factor + 27.13);
        }
        // The weights 2, 1 and 0.05 are those of p2 in cam16FromLinearRgb, so white gets an
        // achromatic response equal to aw and therefore J = 100.
        v.aw = (2.0 * adaptedWhite[0] + adaptedWhite[1] + 0.05 * adaptedWhite[2]) * v.nbb;
        return v;
    }
};

double adapt(double component, double fl)
{
    // A fractional power needs a non-negative base, so the sign is taken off first and put back at
    // the end. The magnitude stays below 400.
    const double factor = std::pow(fl * std::abs(component) / 100.0, 0.42);
    return std::copysign(400.0 * factor / (factor + 27.13), component);
}

double unadapt(double adapted, double fl)
{
    const double magnitude = std::abs(adapted);
    // Solves adapt's fraction for its factor. Magnitudes above 400, which adapt cannot produce,
    // turn the quotient negative; max makes it 0 so that pow gives no NaN.
    const double base = std::max(0.0, 27.13 * magnitude / (400.0 - magnitude));
    return std::copysign(100.0 / fl * std::pow(base, 1.0 / 0.42), adapted);
}

// Eccentricity factor of CAM16 for a hue in radians.
double eccentricity(double hueRadians)
{
    return 0.25 * (std::cos(hueRadians + 2.0) + 3.8);
}

} // namespace

Cam16 cam16FromLinearRgb(const LinearRgb &rgb)
{
    const Viewing &v = Viewing::standard();
    const auto xyz = xyzFromLinearRgb(rgb);
    double adapted[3];
    for (int i = 0; i < 3; ++i) {
        const double cone = kCat16[i][0] * xyz[0] + kCat16[i][1] * xyz[1] + kCat16[i][2] * xyz[2];
        adapted[i] = adapt(v.rgbD[i] * cone, v.fl);
    }
    const auto [ra, ga, ba] = adapted;
    // Equal responses cancel to a = b = 0, since 11 - 12 + 1 and 1 + 1 - 2 are both 0.
    const double a = (11.0 * ra - 12.0 * ga + ba) / 11.0;
    const double b = (ra + ga - 2.0 * ba) / 9.0;
    const double u = (20.0 * ra + 20.0 * ga + 21.0 * ba) / 20.0;
    const double p2 = (40.0 * ra + 20.0 * ga + ba) / 20.0;

    Cam16 cam;
    // atan2 yields -180..180 degrees; a negative hue such as -30 becomes 330.
    cam.hue = sanitizeDegrees(std::atan2(b, a) * 180.0 / std::numbers::pi);
    const double achromatic = p2 * v.nbb;
    cam.j = 100.0 * std::pow(achromatic / v.aw, v.c * v.z);
    const double p1 =
        50000.0 / 13.0 * eccentricity(cam.hue * std::numbers::pi / 180.0) * v.nc * v.ncb;
    // The 0.305 keeps the divisor above zero for black, where a, b and u are all 0 and the chroma
    // comes out as 0.
    const double t = p1 * std::hypot(a, b) / (u + 0.305);
    const double alpha = std::pow(t, 0.9) * std::pow(1.64 - std::pow(0.29, v.n), 0.73);
    cam.chroma = alpha * std::sqrt(cam.j / 100.0);
    return cam;
}

Cam16 cam16FromArgb(Argb argb)
{
    return cam16FromLinearRgb(linearRgbFromArgb(argb));
}

LinearRgb linearRgbFromCam16(double j, double chroma, double hue)
{
    const Viewing &v = Viewing::standard();
    // Avoids dividing by zero at J = 0. With alpha 0, t and gamma are 0 too and the result is
    // neutral. J must not be negative.
    const double alpha = (chroma == 0.0 || j == 0.0) ? 0.0 : chroma / std::sqrt(j / 100.0);
    const double t = std::pow(alpha / std::pow(1.64 - std::pow(0.29, v.n), 0.73), 1.0 / 0.9);
    const double hueRadians = hue * std::numbers::pi / 180.0;
    const double p1 = eccentricity(hueRadians) * (50000.0 / 13.0) * v.nc * v.ncb;
    const double achromatic = v.aw * std::pow(j / 100.0, 1.0 / v.c / v.z);
    const double p2 = achromatic / v.nbb;
    const double sinH = std::sin(hueRadians);
    const double cosH = std::cos(hueRadians);
    const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11.0 * t * cosH + 108.0 * t * sinH);
    const double a = gamma * cosH;
    const double b = gamma * sinH;
    // Inverts the equations for p2, a and b. With a = b = 0 and three responses of 1, p2 is 61 /
    // 20 = 3.05, and 460 * 3.05 / 1403 gives 1 again.
    const double adapted[3] = {
        (460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0,
        (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0,
        (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0,
    };
    double cone[3];
    for (int i = 0; i < 3; ++i)
        cone[i] = unadapt(adapted[i], v.fl) / v.rgbD[i];
    std::array<double, 3> xyz{};
    for (int i = 0; i < 3; ++i)
        xyz[i] = kCat16Inverse[i][0] * cone[0] + kCat16Inverse[i][1] * cone[1] +
                 kCat16Inverse[i][2] * cone[2];
    return linearRgbFromXyz(xyz);
}

} // namespace aktenhort::look::color
