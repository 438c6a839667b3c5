/*
 * Turns one seed colour into a complete light scheme. The seed's hue yields six palettes, each a
 * fixed hue and chroma, and ruleFor() names a palette, a starting tone and a contrast demand for
 * each role. ToneSolver settles the tones, solving the role behind before the role on top of it,
 * and tonalSpotLight() combines palette and tone into the colour stored at the role's index.
 */
#include "ui/color/scheme.h"

#include "ui/color/contrast.h"
#include "ui/color/hct.h"

#include <cmath>

namespace aktenhort::ui::color {

namespace {

enum class Palette { Primary, Secondary, Tertiary, Neutral, NeutralVariant, Error };
// Must equal the number of Palette entries: the palette array has this size and is indexed by the
// enum value.
constexpr int kPaletteCount = 6;

struct TonalPalette {
    double hue = 0;
    double chroma = 0;
    // Hue and chroma stay fixed for the whole palette; only the lightness varies, from 0 (black)
    // to 100 (white).
    Argb tone(double t) const { return argbFromHct(hue, chroma, t); }
};

// How a role finds its tone. `background` is the role it must stand out
// from by at least `minContrast`; `nearer`/`farther` name a container and
// its accent, kept `delta` tones apart.
struct Rule {
    // ruleFor() fills these fields by position, so their order is part of the table: a field
    // inserted in the middle would shift the values of the rows.
    Palette palette;
    double tone;
    bool isBackground = false;
    std::optional<Role> background = std::nullopt;
    // Without a background this is not looked at, and the role keeps `tone` as it stands.
    double minContrast = 1.0;
    std::optional<Role> nearer = std::nullopt;
    // Must be set whenever `nearer` is: solve() tests only `nearer` and then dereferences both.
    std::optional<Role> farther = std::nullopt;
    double delta = 0.0;
};

// Tones and contrast requirements of the light scheme at standard contrast,
// from the Material colour library 0.3.0 (@material/material-color-utilities,
// MaterialDynamicColors): the contrast figure is the "normal" value of each
// role's contrast curve. The light scheme's highest surface is surfaceDim.
Rule ruleFor(Role role)
{
    using P = Palette;
    using R = Role;
    // At tone 87 this is the darkest of the light surfaces, which reach up to 100. Dark text has
    // its weakest contrast here, so what passes against it also passes on the others.
    const R dim = R::SurfaceDim;
    switch (role) {
    // An accent and its container repeat the same last three values, so that solving either one
    // works on the same pair.
    case R::Primary:
        return {P::Primary, 40, true, dim, 4.5, R::PrimaryContainer, R::Primary, 10};
    case R::OnPrimary:
        // Measured against the solved Primary, not against a surface. On tone 40 even tone 100
        // reaches only about 6.5 of the 7 asked for; the light side still wins in
        // foregroundTone(), as black would give about 3.3.
        return {P::Primary, 100, false, R::Primary, 7};
    case R::PrimaryContainer:
        return {P::Primary, 90, true, dim, 1, R::PrimaryContainer, R::Primary, 10};
    case R::OnPrimaryContainer:
        return {P::Primary, 30, false, R::PrimaryContainer, 4.5};
    case R::Secondary:
        return {P::Secondary, 40, true, dim, 4.5, R::SecondaryContainer, R::Secondary, 10};
    case R::OnSecondary:
        return {P::Secondary, 100, false, R::Secondary, 7};
    case R::SecondaryContainer:
        return {P::Secondary, 90, true, dim, 1, R::SecondaryContainer, R::Secondary, 10};
    case R::OnSecondaryContainer:
        return {P::Secondary, 30, false, R::SecondaryContainer, 4.5};
    case R::Tertiary:
        return {P::Tertiary, 40, true, dim, 4.5, R::TertiaryContainer, R::Tertiary, 10};
    case R::OnTertiary:
        return {P::Tertiary, 100, false, R::Tertiary, 7};
    case R::TertiaryContainer:
        return {P::Tertiary, 90, true, dim, 1, R::TertiaryContainer, R::Tertiary, 10};
    case R::OnTertiaryContainer:
        return {P::Tertiary, 30, false, R::TertiaryContainer, 4.5};
    case R::Error:
        return {P::Error, 40, true, dim, 4.5, R::ErrorContainer, R::Error, 10};
    case R::OnError:
        return {P::Error, 100, false, R::Error, 7};
    case R::ErrorContainer:
        return {P::Error, 90, true, dim, 1, R::ErrorContainer, R::Error, 10};
    case R::OnErrorContainer:
        return {P::Error, 30, false, R::ErrorContainer, 4.5};
    case R::Background:
        // With no background given, the tone is final. The chains of backgrounds end at such
        // roles, and they must stay free of cycles, or the solver would recurse without end.
        return {P::Neutral, 98, true};
    case R::OnBackground:
        return {P::Neutral, 10, false, R::Background, 3};
    case R::Surface:
        return {P::Neutral, 98, true};
    case R::OnSurface:
        return {P::Neutral, 10, false, dim, 7};
    case R::SurfaceVariant:
        return {P::NeutralVariant, 90, true};
    case R::OnSurfaceVariant:
        return {P::NeutralVariant, 30, false, dim, 4.5};
    case R::Outline:
        return {P::NeutralVariant, 50, false, dim, 3};
    case R::OutlineVariant:
        return {P::NeutralVariant, 80, false, dim, 1};
    case R::Shadow:
        return {P::Neutral, 0};
    case R::Scrim:
        return {P::Neutral, 0};
    case R::InverseSurface:
        return {P::Neutral, 20};
    case R::InverseOnSurface:
        return {P::Neutral, 95, false, R::InverseSurface, 7};
    case R::InversePrimary:
        return {P::Primary, 80, false, R::InverseSurface, 4.5};
    case R::SurfaceDim:
        return {P::Neutral, 87, true};
    case R::SurfaceBright:
        return {P::Neutral, 98, true};
    case R::SurfaceContainerLowest:
        return {P::Neutral, 100, true};
    case R::SurfaceContainerLow:
        return {P::Neutral, 96, true};
    case R::SurfaceContainer:
        return {P::Neutral, 94, true};
    case R::SurfaceContainerHigh:
        return {P::Neutral, 92, true};
    case R::SurfaceContainerHighest:
        return {P::Neutral, 90, true};
    case R::SurfaceTint:
        return {P::Primary, 40, true};
    }
    // Reached only by a value that has no case above. The switch has no default label, so a
    // compiler that checks enum switches can report a role added without a rule.
    return {P::Neutral, 50};
}

// Tones from about 60 up read best with a light foreground.
bool prefersLightForeground(double tone)
{
    // Rounds to the nearest whole tone first: 59.4 counts as 59 and still prefers light, 59.5
    // counts as 60 and does not.
    return std::floor(tone + 0.5) < 60.0;
}

// The tone that reaches `ratio` against `backgroundTone`, on the side the
// background prefers unless only the other side gets there.
double foregroundTone(double backgroundTone, double ratio)
{
    // Either tone may fall short of the ratio when black or white is not far enough away, so the
    // ratios really reached are measured next.
    const double lighterTone = contrast::lighterUnsafe(backgroundTone, ratio);
    const double darkerTone = contrast::darkerUnsafe(backgroundTone, ratio);
    const double lighterRatio = contrast::ratioOfTones(lighterTone, backgroundTone);
    const double darkerRatio = contrast::ratioOfTones(darkerTone, backgroundTone);
    if (prefersLightForeground(backgroundTone)) {
        // Both sides miss the goal and differ by less than 0.1. The light side is then kept even
        // if it is slightly worse, so a tiny difference does not flip the foreground to dark.
        const bool negligible = std::abs(lighterRatio - darkerRatio) < 0.1 &&
                                lighterRatio < ratio && darkerRatio < ratio;
        return (lighterRatio >= ratio || lighterRatio >= darkerRatio || negligible) ? lighterTone
                                                                                    : darkerTone;
    }
    // The mirror case for light backgrounds: dark wins if it meets the ratio or is at least as
    // good as light.
    return (darkerRatio >= ratio || darkerRatio >= lighterRatio) ? darkerTone : lighterTone;
}

// Solves tones on demand and keeps them, so roles can be asked for in any order and a shared
// background is worked out once.
class ToneSolver {
public:
    double tone(Role role)
    {
        // This reference stays good while solve() calls back into tone() for other roles, because
        // the array never moves its elements. A growing container would not guarantee that.
        auto &slot = m_tones[std::size_t(role)];
        if (!slot)
            slot = solve(role);
        return *slot;
    }

private:
    double contrasting(double initial, double backgroundTone, double ratio)
    {
        // The rule's own tone is kept whenever it suffices; it is replaced only on a miss.
        // Primary's 40 against SurfaceDim's 87 gives about 4.6, enough for 4.5, so it stays 40.
        return contrast::ratioOfTones(backgroundTone, initial) >= ratio
                   ? initial
                   : foregroundTone(backgroundTone, ratio);
    }

    double solve(Role role)
    {
        const Rule rule = ruleFor(role);
        if (!rule.background)
            return rule.tone;
        // Uses the background's solved tone, which may differ from the tone in its rule.
        const double backgroundTone = tone(*rule.background);

        if (rule.nearer) {
            // A container and its accent: each first meets its own contrast,
            // then the accent moves away (darker, in a light scheme) until
            // they are `delta` apart.
            const Rule nearRule = ruleFor(*rule.nearer);
            const Rule farRule = ruleFor(*rule.farther);
            // Both halves are worked out whichever of them was asked for. For Primary and its
            // container this gives 90 and 40, which is 50 apart and well over the delta of 10, so
            // neither moves.
            double nearTone = contrasting(nearRule.tone, backgroundTone, nearRule.minContrast);
            double farTone = contrasting(farRule.tone, backgroundTone, farRule.minContrast);
            // The difference is signed: the container has to be the lighter one. With 90 and 85
            // the accent would go down to 80.
            if (nearTone - farTone < rule.delta) {
                farTone = std::clamp(nearTone - rule.delta, 0.0, 100.0);
                // Only true if the clamp at 0 cut the accent short. A container at 5 puts the
                // accent at 0, and the container then rises to 10.
                if (nearTone - farTone < rule.delta)
                    nearTone = std::clamp(farTone + rule.delta, 0.0, 100.0);
            }
            // Tones 50..59 are neither light nor dark enough for a fill.
            if (nearTone >= 50 && nearTone < 60) {
                // The accent has to follow to keep the distance: 55 and 45 become 49 and 39. min()
                // leaves an accent that is already darker where it is.
                nearTone = 49;
                farTone = std::min(farTone, nearTone - rule.delta);
            } else if (farTone >= 50 && farTone < 60) {
                // The container needs no change here: it is at least delta lighter and not in the
                // fifties itself, so lowering the accent only widens the gap.
                farTone = 49;
            }
            // Since both roles run the same calculation and differ only in this choice, their
            // separately cached tones always fit together.
            return role == *rule.nearer ? nearTone : farTone;
        }

        // Outline, for example, asks for 3 against SurfaceDim: tone 50 on 87 gives about 3.2 and
        // stays. It is not marked as a background, so the step below leaves it in the fifties.
        double answer = contrasting(rule.tone, backgroundTone, rule.minContrast);
        if (rule.isBackground && answer >= 50 && answer < 60)
            answer = contrast::ratioOfTones(49, backgroundTone) >= rule.minContrast ? 49 : 60;
        return answer;
    }

    std::array<std::optional<double>, kRoleCount> m_tones{};
};

// Built from the role list macro, with the role's number as the index. The order of the list must
// therefore match the order of the enum.
const char *const kRoleNames[] = {
#define AKTENHORT_ROLE_NAME(id, name) #name,
    AKTENHORT_COLOR_ROLES(AKTENHORT_ROLE_NAME)
#undef AKTENHORT_ROLE_NAME
};

} // namespace

QString roleName(Role role)
{
    // The role must be a real enum value; the index is not checked.
    return QString::fromLatin1(kRoleNames[std::size_t(role)]);
}

std::optional<Role> roleFromName(const QString &name)
{
    // A linear search with an exact, case-sensitive comparison. An unknown or empty name gives
    // nullopt, not a default role.
    for (int i = 0; i < kRoleCount; ++i) {
        if (name == QLatin1String(kRoleNames[i]))
            return Role(i);
    }
    return std::nullopt;
}

// Only the seed's hue has an effect. Its chroma and lightness are dropped, so a pale and a strong
// seed of the same hue give the same scheme.
Scheme Scheme::tonalSpotLight(Argb seed)
{
    // Hue and chroma of the palettes in the tonal spot variant, and the fixed
    // error palette (hue 25, chroma 84), from the Material colour library
    // 0.3.0 (SchemeTonalSpot, DynamicScheme).
    const Hct source = Hct::fromArgb(seed);
    std::array<TonalPalette, kPaletteCount> palettes{};
    palettes[std::size_t(Palette::Primary)] = {source.hue, 36.0};
    palettes[std::size_t(Palette::Secondary)] = {source.hue, 16.0};
    // The sum can pass a full turn and has to be wrapped: a hue of 330 gives 390, which becomes
    // 30.
    palettes[std::size_t(Palette::Tertiary)] = {sanitizeDegrees(source.hue + 60.0), 24.0};
    palettes[std::size_t(Palette::Neutral)] = {source.hue, 6.0};
    palettes[std::size_t(Palette::NeutralVariant)] = {source.hue, 8.0};
    palettes[std::size_t(Palette::Error)] = {25.0, 84.0};

    // One solver serves the whole loop, so the tone of SurfaceDim, which many roles refer to, is
    // solved a single time.
    ToneSolver solver;
    Scheme scheme;
    for (int i = 0; i < kRoleCount; ++i) {
        const Role role = Role(i);
        // The palette comes straight from the rule, while the tone goes through the solver.
        // PrimaryContainer thus takes the seed's hue at chroma 36 with the solved tone 90.
        const auto &palette = palettes[std::size_t(ruleFor(role).palette)];
        scheme.m_colors[std::size_t(i)] = palette.tone(solver.tone(role));
    }
    return scheme;
}

} // namespace aktenhort::ui::color
