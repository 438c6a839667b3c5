/*
 * Gives each colour role a number and keeps one colour per role. The role list is written once, as
 * a macro, and expanded into the Role enum; the number a role gets there is also the index of its
 * colour inside Scheme. A caller gets a whole Scheme by value from one of the static functions,
 * passing a seed, and then looks colours up by role. Scheme has no setters, so a different seed or
 * brightness means asking for another Scheme.
 */
#pragma once

#include "look/color/color_space.h"

#include <QString>

#include <array>
#include <optional>

// The Material 3 light and dark colour schemes of one seed colour, "tonal
// spot" variant, standard contrast.
namespace aktenhort::look::color {

// Every colour role, with its name as Material spells it in camelCase.
#define AKTENHORT_COLOR_ROLES(X)                                                                   \
    X(Primary, primary)                                                                            \
    X(OnPrimary, onPrimary)                                                                        \
    X(PrimaryContainer, primaryContainer)                                                          \
    X(OnPrimaryContainer, onPrimaryContainer)                                                      \
    X(Secondary, secondary)                                                                        \
    X(OnSecondary, onSecondary)                                                                    \
    X(SecondaryContainer, secondaryContainer)                                                      \
    X(OnSecondaryContainer, onSecondaryContainer)                                                  \
    X(Tertiary, tertiary)                                                                          \
    X(OnTertiary, onTertiary)                                                                      \
    X(TertiaryContainer, tertiaryContainer)                                                        \
    X(OnTertiaryContainer, onTertiaryContainer)                                                    \
    X(Error, error)                                                                                \
    X(OnError, onError)                                                                            \
    X(ErrorContainer, errorContainer)                                                              \
    X(OnErrorContainer, onErrorContainer)                                                          \
    X(Background, background)                                                                      \
    X(OnBackground, onBackground)                                                                  \
    X(Surface, surface)                                                                            \
    X(OnSurface, onSurface)                                                                        \
    X(SurfaceVariant, surfaceVariant)                                                              \
    X(OnSurfaceVariant, onSurfaceVariant)                                                          \
    X(Outline, outline)                                                                            \
    X(OutlineVariant, outlineVariant)                                                              \
    X(Shadow, shadow)                                                                              \
    X(Scrim, scrim)                                                                                \
    X(InverseSurface, inverseSurface)                                                              \
    X(InverseOnSurface, inverseOnSurface)                                                          \
    X(InversePrimary, inversePrimary)                                                              \
    X(SurfaceDim, surfaceDim)                                                                      \
    X(SurfaceBright, surfaceBright)                                                                \
    X(SurfaceContainerLowest, surfaceContainerLowest)                                              \
    X(SurfaceContainerLow, surfaceContainerLow)                                                    \
    X(SurfaceContainer, surfaceContainer)                                                          \
    X(SurfaceContainerHigh, surfaceContainerHigh)                                                  \
    X(SurfaceContainerHighest, surfaceContainerHighest)                                            \
    X(SurfaceTint, surfaceTint)

// The helper macro keeps the first argument of an entry and drops the second, so X(Primary,
// primary) becomes the enumerator Primary with value 0 and X(OnPrimary, onPrimary) becomes
// OnPrimary with value 1. Inserting or moving an entry renumbers those after it, so the numbers
// should not be stored outside the program.
enum class Role {
#define AKTENHORT_ROLE_ENUM(id, name) id,
    AKTENHORT_COLOR_ROLES(AKTENHORT_ROLE_ENUM)
#undef AKTENHORT_ROLE_ENUM
};

// SurfaceTint is the last of the 37 entries and has the value 36, which gives 37 here. A role
// added after it would not be counted and would index past the end of the colour array, so new
// roles go before SurfaceTint.
inline constexpr int kRoleCount = int(Role::SurfaceTint) + 1;

QString roleName(Role role);
// The result is optional because a string need not name a role; check it before using the value.
std::optional<Role> roleFromName(const QString &name);

class Scheme {
public:
    static Scheme tonalSpotLight(Argb seed);
    static Scheme tonalSpotDark(Argb seed);
    // Takes the brightness as a flag, for callers such as Theme::scheme() that hold it as a bool.
    static Scheme tonalSpot(Argb seed, bool dark);

    // The enum value is the index: Role::Primary reads element 0 and Role::SurfaceTint element 36.
    // The array access has no range check, so a Role cast from an integer must lie between 0 and
    // 36.
    Argb color(Role role) const { return m_colors[std::size_t(role)]; }

private:
    // The braces value-initialise the array, so a default-constructed Scheme holds defined values
    // before its colours are set.
    std::array<Argb, kRoleCount> m_colors{};
};

} // namespace aktenhort::look::color
