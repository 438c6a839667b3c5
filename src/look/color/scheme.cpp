/*
 * Builds a complete light or dark colour scheme from one seed colour. The seed's hue sets the
 * palettes other than the error one, ruleFor states for each role its palette, starting tone and
 * contrast demands, and ToneSolver turns these into final tones. A role's tone can depend on its
 * background's, so the solver works recursively and remembers what it has found. Palette and tone
 * together then give the colour that is stored under the role's index.
 */
#include "look/color/scheme.h"

#include "look/color/contrast.h"
#include "look/color/hct.h"

#include <algorithm>
#include <cmath>

namespace aktenhort::look::color {

namespace {

enum class Palette { Primary, Secondary, Tertiary, Neutral, NeutralVariant, Error };
// Sizes the palette array that is indexed by the enum, so it must follow the number of Palette
// values.
constexpr int kPaletteCount = 6;

struct TonalPalette {
    double hue = 0;
    double chroma = 0;
    // The chroma is a wish: argbFromHct lowers it where sRGB has no such colour at this tone.
    Argb tone(double t) const { return argbFromHct(hue, chroma, t); }
};

// How a role finds its tone. `background` is the role it must stand out
// from by at least `minContrast`; `nearer`/`farther` name a container and
// its accent, kept `delta` tones apart.
struct Rule {
    // ruleFor fills these fields by position, so reordering them changes the meaning of its table.
    // nearer and farther must be set together, since solve dereferences both once nearer is set.
    Palette palette;
    double tone;
    bool isBackground = false;
    std::optional<Role> background = std::nullopt;
    double minContrast = 1.0;
    std::optional<Role> nearer = std::nullopt;
    std::optional<Role> farther = std::nullopt;
    double delta = 0.0;
};

// Tones and contrast requirements at standard contrast, from the Material
// colour library 0.3.0 (@material/material-color-utilities,
// MaterialDynamicColors): the contrast figure is the "normal" value of each
// role's contrast curve, the first tone is the light scheme's and the second
// the dark one's. The highest surface is surfaceDim in light and
// surfaceBright in dark.
Rule ruleFor(Role role, bool dark)
{
    using P = Palette;
    using R = Role;
    // Of the neutral surfaces this is the darkest in light (87) and the lightest in dark (24), so
    // it leaves the least contrast for dark text in light and light text in dark.
    const R top = dark ? R::SurfaceBright : R::SurfaceDim;
    const auto t = [dark](double light, double darkTone) { return dark ? darkTone : light; };
    switch (role) {
    case R::Primary:
        return {P::Primary, t(40, 80), true, top, 4.5, R::PrimaryContainer, R::Primary, 10};
    case R::OnPrimary:
        return {P::Primary, t(100, 20), false, R::Primary, 7};
    // The rules of a container and its accent must name the same pair, background and delta,
    // because solve works out the whole pair anew for either role.
    case R::PrimaryContainer:
        return {P::Primary, t(90, 30), true, top, 1, R::PrimaryContainer, R::Primary, 10};
    case R::OnPrimaryContainer:
        return {P::Primary, t(30, 90), false, R::PrimaryContainer, 4.5};
    case R::Secondary:
        return {P::Secondary, t(40, 80), true, top, 4.5, R::SecondaryContainer, R::Secondary, 10};
    case R::OnSecondary:
        return {P::Secondary, t(100, 20), false, R::Secondary, 7};
    case R::SecondaryContainer:
        return {P::Secondary, t(90, 30), true, top, 1, R::SecondaryContainer, R::Secondary, 10};
    case R::OnSecondaryContainer:
        return {P::Secondary, t(30, 90), false, R::SecondaryContainer, 4.5};
    case R::Tertiary:
        return {P::Tertiary, t(40, 80), true, top, 4.5, R::TertiaryContainer, R::Tertiary, 10};
    case R::OnTertiary:
        return {P::Tertiary, t(100, 20), false, R::Tertiary, 7};
    case R::TertiaryContainer:
        return {P::Tertiary, t(90, 30), true, top, 1, R::TertiaryContainer, R::Tertiary, 10};
    case R::OnTertiaryContainer:
        return {P::Tertiary, t(30, 90), false, R::TertiaryContainer, 4.5};
    case R::Error:
        return {P::Error, t(40, 80), true, top, 4.5, R::ErrorContainer, R::Error, 10};
    case R::OnError:
        return {P::Error, t(100, 20), false, R::Error, 7};
    case R::ErrorContainer:
        return {P::Error, t(90, 30), true, top, 1, R::ErrorContainer, R::Error, 10};
    case R::OnErrorContainer:
        return {P::Error, t(30, 90), false, R::ErrorContainer, 4.5};
    // Without a background to stand out from, a role keeps its table tone unchanged.
    case R::Background:
        return {P::Neutral, t(98, 6), true};
    case R::OnBackground:
        return {P::Neutral, t(10, 90), false, R::Background, 3};
    case R::Surface:
        return {P::Neutral, t(98, 6), true};
    case R::OnSurface:
        return {P::Neutral, t(10, 90), false, top, 7};
    case R::SurfaceVariant:
        return {P::NeutralVariant, t(90, 30), true};
    case R::OnSurfaceVariant:
        return {P::NeutralVariant, t(30, 80), false, top, 4.5};
    case R::Outline:
        return {P::NeutralVariant, t(50, 60), false, top, 3};
    case R::OutlineVariant:
        // A ratio is never below 1, so a demand of 1 is always met and the table tone stays.
        return {P::NeutralVariant, t(80, 30), false, top, 1};
    case R::Shadow:
        // Tone 0 is black whatever the palette's hue and chroma.
        return {P::Neutral, 0};
    case R::Scrim:
        return {P::Neutral, 0};
    case R::InverseSurface:
        return {P::Neutral, t(20, 90)};
    case R::InverseOnSurface:
        return {P::Neutral, t(95, 20), false, R::InverseSurface, 7};
    case R::InversePrimary:
        return {P::Primary, t(80, 40), false, R::InverseSurface, 4.5};
    case R::SurfaceDim:
        return {P::Neutral, t(87, 6), true};
    case R::SurfaceBright:
        return {P::Neutral, t(98, 24), true};
    case R::SurfaceContainerLowest:
        return {P::Neutral, t(100, 4), true};
    case R::SurfaceContainerLow:
        return {P::Neutral, t(96, 10), true};
    case R::SurfaceContainer:
        return {P::Neutral, t(94, 12), true};
    case R::SurfaceContainerHigh:
        return {P::Neutral, t(92, 17), true};
    case R::SurfaceContainerHighest:
        return {P::Neutral, t(90, 22), true};
    case R::SurfaceTint:
        return {P::Primary, t(40, 80), true};
    }
    // A role without a case above silently gets neutral tone 50, so a new role needs its own
    // entry.
    return {P::Neutral, 50};
}

// Tones from about 60 up read best with a light foreground.
bool prefersLightForeground(double tone)
{
    // Rounds to the nearest whole tone first: 59.4 counts as 59 and prefers a light foreground,
    // 59.5 counts as 60 and a dark one.
    return std::floor(tone + 0.5) < 60.0;
}

// The tone that reaches `ratio` against `backgroundTone`, on the side the
// background prefers unless only the other side gets there.
double foregroundTone(double backgroundTone, double ratio)
{
    // The unsafe variants may return 100 or 0 short of the ratio, so both candidates are measured
    // again before choosing. For background 50 and ratio 4.5, white reaches only 4.48 but tone 1.4
    // reaches 4.54, so the dark one wins although 50 prefers light.
    const double lighterTone = contrast::lighterUnsafe(backgroundTone, ratio);
    const double darkerTone = contrast::darkerUnsafe(backgroundTone, ratio);
    const double lighterRatio = contrast::ratioOfTones(lighterTone, backgroundTone);
    const double darkerRatio = contrast::ratioOfTones(darkerTone, backgroundTone);
    if (prefersLightForeground(backgroundTone)) {
        // When both sides miss the ratio by nearly the same amount, the preferred light side is
        // kept. At Y = 18 and ratio 7, white gives 4.57 and black 4.6, so white is taken.
        const bool negligible = std::abs(lighterRatio - darkerRatio) < 0.1 &&
                                lighterRatio < ratio && darkerRatio < ratio;
        return (lighterRatio >= ratio || lighterRatio >= darkerRatio || negligible) ? lighterTone
                                                                                    : darkerTone;
    }
    return (darkerRatio >= ratio || darkerRatio >= lighterRatio) ? darkerTone : lighterTone;
}

// Finds the tones of one scheme, each at most once. Backgrounds are solved on demand, so roles may
// be asked for in any order, but the rules must not form a circle of backgrounds or the recursion
// would not end.
class ToneSolver {
public:
    explicit ToneSolver(bool dark) : m_dark(dark) {}

    double tone(Role role)
    {
        // solve may call tone again for another role; the reference stays valid because the array
        // never moves its elements.
        auto &slot = m_tones[std::size_t(role)];
        if (!slot)
            slot = solve(role);
        return *slot;
    }

private:
    double contrasting(double initial, double backgroundTone, double ratio)
    {
        // Keeps the table tone when it suffices, otherwise takes the best one available, which can
        // still fall short. OnPrimary in light wants 7 against tone 40, but white gives only about
        // 6.46 and is returned all the same.
        return contrast::ratioOfTones(backgroundTone, initial) >= ratio
                   ? initial
                   : foregroundTone(backgroundTone, ratio);
    }

    double solve(Role role)
    {
        const Rule rule = ruleFor(role, m_dark);
        if (!rule.background)
            return rule.tone;
        const double backgroundTone = tone(*rule.background);

        if (rule.nearer) {
            // A container and its accent: each first meets its own contrast,
            // then the accent moves away from the container (darker in a
            // light scheme, lighter in a dark one) until they are `delta`
            // apart.
            const Rule nearRule = ruleFor(*rule.nearer, m_dark);
            const Rule farRule = ruleFor(*rule.farther, m_dark);
            const double direction = m_dark ? 1.0 : -1.0;
            double nearTone = contrasting(nearRule.tone, backgroundTone, nearRule.minContrast);
            double farTone = contrasting(farRule.tone, backgroundTone, farRule.minContrast);
            // In light, a container at 45 and an accent at 40 are only 5 apart, so the accent goes
            // to 35. If it hits the end of the range, the container gives way instead: a container
            // at 6 pushes the accent to 0 and then moves to 10.
            if ((farTone - nearTone) * direction < rule.delta) {
                farTone = std::clamp(nearTone + rule.delta * direction, 0.0, 100.0);
                if ((farTone - nearTone) * direction < rule.delta)
                    nearTone = std::clamp(farTone - rule.delta * direction, 0.0, 100.0);
            }
            // Tones 50..59 are neither light nor dark enough for a fill.
            if (nearTone >= 50 && nearTone < 60) {
                // Both tones leave the band to the same side, keeping their distance: 55 and 65
                // become 60 and 70 in dark, 55 and 45 become 49 and 39 in light.
                if (m_dark) {
                    nearTone = 60;
                    farTone = std::max(farTone, nearTone + rule.delta);
                } else {
                    nearTone = 49;
                    farTone = std::min(farTone, nearTone - rule.delta);
                }
            } else if (farTone >= 50 && farTone < 60) {
                // Here the container already lies outside the band, and the accent moves further
                // away from it, so the gap can only grow.
                farTone = m_dark ? 60 : 49;
            }
            // Only the requested half is stored by tone; the partner's own call repeats the
            // calculation with the same result.
            return role == *rule.nearer ? nearTone : farTone;
        }

        double answer = contrasting(rule.tone, backgroundTone, rule.minContrast);
        if (rule.isBackground && answer >= 50 && answer < 60)
            answer = contrast::ratioOfTones(49, backgroundTone) >= rule.minContrast ? 49 : 60;
        return answer;
    }

    bool m_dark;
    std::array<std::optional<double>, kRoleCount> m_tones{};
};

// Made from the same macro list that supplies the role names, in list order. Looking names up by
// role relies on the Role values following that order from 0.
const char *const kRoleNames[] = {
#define AKTENHORT_ROLE_NAME(id, name) #name,
    AKTENHORT_COLOR_ROLES(AKTENHORT_ROLE_NAME)
#undef AKTENHORT_ROLE_NAME
};

} // namespace

QString roleName(Role role)
{
    return QString::fromLatin1(kRoleNames[std::size_t(role)]);
}

std::optional<Role> roleFromName(const QString &name)
{
    for (int i = 0; i < kRoleCount; ++i) {
        // The comparison is exact and case-sensitive; an unknown or empty name falls through to
        // nullopt.
        if (name == QLatin1String(kRoleNames[i]))
            return Role(i);
    }
    return std::nullopt;
}

Scheme Scheme::tonalSpotLight(Argb seed)
{
    return tonalSpot(seed, false);
}

Scheme Scheme::tonalSpotDark(Argb seed)
{
    return tonalSpot(seed, true);
}

// Only the hue of the seed is used, so seeds that differ just in chroma or tone give the same
// scheme.
Scheme Scheme::tonalSpot(Argb seed, bool dark)
{
    // Hue and chroma of the palettes in the tonal spot variant, and the fixed
    // error palette (hue 25, chroma 84), from the Material colour library
    // 0.3.0 (SchemeTonalSpot, DynamicScheme).
    const Hct source = Hct::fromArgb(seed);
    std::array<TonalPalette, kPaletteCount> palettes{};
    palettes[std::size_t(Palette::Primary)] = {source.hue, 36.0};
    palettes[std::size_t(Palette::Secondary)] = {source.hue, 16.0};
    // The turn by 60 degrees can pass 360: hue 330 becomes 390 and is brought back to 30.
    palettes[std::size_t(Palette::Tertiary)] = {sanitizeDegrees(source.hue + 60.0), 24.0};
    palettes[std::size_t(Palette::Neutral)] = {source.hue, 6.0};
    palettes[std::size_t(Palette::NeutralVariant)] = {source.hue, 8.0};
    palettes[std::size_t(Palette::Error)] = {25.0, 84.0};

    // One solver serves all roles, so a background shared by many of them is solved once. It is
    // tied to light or dark and cannot be reused for the other.
    ToneSolver solver(dark);
    Scheme scheme;
    for (int i = 0; i < kRoleCount; ++i) {
        const Role role = Role(i);
        const auto &palette = palettes[std::size_t(ruleFor(role, dark).palette)];
        scheme.m_colors[std::size_t(i)] = palette.tone(solver.tone(role));
    }
    return scheme;
}

} // namespace aktenhort::look::color
