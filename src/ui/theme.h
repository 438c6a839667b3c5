/*
 * Offers the colour scheme and the font names to QML as a singleton. The QML engine creates the
 * object, the constructor fills m_scheme from kSeed, and the role getters pass through color() to
 * read it. The properties are CONSTANT and have no change signal, so bindings rely on their values
 * staying the same for the object's lifetime. A new role needs a property and a getter here
 * besides its entry in the scheme.
 */
#pragma once

#include "ui/color/scheme.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace aktenhort::ui {

// The product's colours and fonts for QML: the Material 3 light scheme of the
// seed colour Material teal, every colour role as a constant property.
class Theme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor primary READ primary CONSTANT)
    Q_PROPERTY(QColor onPrimary READ onPrimary CONSTANT)
    Q_PROPERTY(QColor primaryContainer READ primaryContainer CONSTANT)
    Q_PROPERTY(QColor onPrimaryContainer READ onPrimaryContainer CONSTANT)
    Q_PROPERTY(QColor secondary READ secondary CONSTANT)
    Q_PROPERTY(QColor onSecondary READ onSecondary CONSTANT)
    Q_PROPERTY(QColor secondaryContainer READ secondaryContainer CONSTANT)
    Q_PROPERTY(QColor onSecondaryContainer READ onSecondaryContainer CONSTANT)
    Q_PROPERTY(QColor tertiary READ tertiary CONSTANT)
    Q_PROPERTY(QColor onTertiary READ onTertiary CONSTANT)
    Q_PROPERTY(QColor tertiaryContainer READ tertiaryContainer CONSTANT)
    Q_PROPERTY(QColor onTertiaryContainer READ onTertiaryContainer CONSTANT)
    Q_PROPERTY(QColor error READ error CONSTANT)
    Q_PROPERTY(QColor onError READ onError CONSTANT)
    Q_PROPERTY(QColor errorContainer READ errorContainer CONSTANT)
    Q_PROPERTY(QColor onErrorContainer READ onErrorContainer CONSTANT)
    Q_PROPERTY(QColor background READ background CONSTANT)
    Q_PROPERTY(QColor onBackground READ onBackground CONSTANT)
    Q_PROPERTY(QColor surface READ surface CONSTANT)
    Q_PROPERTY(QColor onSurface READ onSurface CONSTANT)
    Q_PROPERTY(QColor surfaceVariant READ surfaceVariant CONSTANT)
    Q_PROPERTY(QColor onSurfaceVariant READ onSurfaceVariant CONSTANT)
    Q_PROPERTY(QColor outline READ outline CONSTANT)
    Q_PROPERTY(QColor outlineVariant READ outlineVariant CONSTANT)
    Q_PROPERTY(QColor shadow READ shadow CONSTANT)
    Q_PROPERTY(QColor scrim READ scrim CONSTANT)
    Q_PROPERTY(QColor inverseSurface READ inverseSurface CONSTANT)
    Q_PROPERTY(QColor inverseOnSurface READ inverseOnSurface CONSTANT)
    Q_PROPERTY(QColor inversePrimary READ inversePrimary CONSTANT)
    Q_PROPERTY(QColor surfaceDim READ surfaceDim CONSTANT)
    Q_PROPERTY(QColor surfaceBright READ surfaceBright CONSTANT)
    Q_PROPERTY(QColor surfaceContainerLowest READ surfaceContainerLowest CONSTANT)
    Q_PROPERTY(QColor surfaceContainerLow READ surfaceContainerLow CONSTANT)
    Q_PROPERTY(QColor surfaceContainer READ surfaceContainer CONSTANT)
    Q_PROPERTY(QColor surfaceContainerHigh READ surfaceContainerHigh CONSTANT)
    Q_PROPERTY(QColor surfaceContainerHighest READ surfaceContainerHighest CONSTANT)
    Q_PROPERTY(QColor surfaceTint READ surfaceTint CONSTANT)
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
    Q_PROPERTY(QString iconFontFamily READ iconFontFamily CONSTANT)
    Q_PROPERTY(QColor seed READ seed CONSTANT)

public:
    // The default argument matters: the QML engine creates the singleton through a constructor
    // that can be called without arguments.
    explicit Theme(QObject *parent = nullptr);

    // Material teal.
    static constexpr color::Argb kSeed = 0xff009688;

    // The name `color` means two things here. As a call it is the member function below; before
    // `::` the lookup skips functions and finds the namespace.
    QColor primary() const { return color(color::Role::Primary); }
    QColor onPrimary() const { return color(color::Role::OnPrimary); }
    // Same hue and chroma as primary, but at tone 90 instead of 40: a pale fill, whose text
    // belongs in onPrimaryContainer.
    QColor primaryContainer() const { return color(color::Role::PrimaryContainer); }
    QColor onPrimaryContainer() const { return color(color::Role::OnPrimaryContainer); }
    // Shares the seed's hue with primary at less than half the chroma (16 against 36), so it looks
    // more muted.
    QColor secondary() const { return color(color::Role::Secondary); }
    QColor onSecondary() const { return color(color::Role::OnSecondary); }
    QColor secondaryContainer() const { return color(color::Role::SecondaryContainer); }
    QColor onSecondaryContainer() const { return color(color::Role::OnSecondaryContainer); }
    // The one accent whose hue is derived but shifted, by 60 degrees from the seed's.
    QColor tertiary() const { return color(color::Role::Tertiary); }
    QColor onTertiary() const { return color(color::Role::OnTertiary); }
    QColor tertiaryContainer() const { return color(color::Role::TertiaryContainer); }
    QColor onTertiaryContainer() const { return color(color::Role::OnTertiaryContainer); }
    // Does not depend on the seed: the error palette has its own fixed hue, so another seed leaves
    // these four colours as they are.
    QColor error() const { return color(color::Role::Error); }
    QColor onError() const { return color(color::Role::OnError); }
    QColor errorContainer() const { return color(color::Role::ErrorContainer); }
    QColor onErrorContainer() const { return color(color::Role::OnErrorContainer); }
    // background, surface and surfaceBright share the neutral palette and tone 98, so they are the
    // same colour and cannot be told apart side by side.
    QColor background() const { return color(color::Role::Background); }
    QColor onBackground() const { return color(color::Role::OnBackground); }
    QColor surface() const { return color(color::Role::Surface); }
    QColor onSurface() const { return color(color::Role::OnSurface); }
    QColor surfaceVariant() const { return color(color::Role::SurfaceVariant); }
    QColor onSurfaceVariant() const { return color(color::Role::OnSurfaceVariant); }
    // Chosen to stay visible, with a contrast of at least 3 against the darkest surface.
    QColor outline() const { return color(color::Role::Outline); }
    // Its rule asks for a contrast of 1, which any pair of colours meets. At tone 80 it suits
    // faint dividers, not an edge the user has to recognise.
    QColor outlineVariant() const { return color(color::Role::OutlineVariant); }
    // Shadow and scrim are both tone 0, plain opaque black. Any transparency has to be added where
    // they are used.
    QColor shadow() const { return color(color::Role::Shadow); }
    QColor scrim() const { return color(color::Role::Scrim); }
    // A dark surface (tone 20) within the light scheme. The two colours after it are measured
    // against this one and not against the normal surfaces.
    QColor inverseSurface() const { return color(color::Role::InverseSurface); }
    QColor inverseOnSurface() const { return color(color::Role::InverseOnSurface); }
    QColor inversePrimary() const { return color(color::Role::InversePrimary); }
    // The reference for the text and outline roles used on surfaces, at tone 87.
    QColor surfaceDim() const { return color(color::Role::SurfaceDim); }
    QColor surfaceBright() const { return color(color::Role::SurfaceBright); }
    // From here the containers get darker step by step: 100, 96, 94, 92 and 90. In this scheme a
    // higher level means a darker fill.
    QColor surfaceContainerLowest() const { return color(color::Role::SurfaceContainerLowest); }
    QColor surfaceContainerLow() const { return color(color::Role::SurfaceContainerLow); }
    QColor surfaceContainer() const { return color(color::Role::SurfaceContainer); }
    QColor surfaceContainerHigh() const { return color(color::Role::SurfaceContainerHigh); }
    QColor surfaceContainerHighest() const { return color(color::Role::SurfaceContainerHighest); }
    // Takes the same palette and tone as primary, so the two are equal.
    QColor surfaceTint() const { return color(color::Role::SurfaceTint); }

    // Published as constant like the colours: if the family changed after QML had read it,
    // existing bindings would not update.
    QString fontFamily() const;
    QString iconFontFamily() const;
    // The raw seed, not a role: no contrast rule has been applied to it, and it differs from
    // primary, which takes only its hue.
    QColor seed() const { return QColor::fromRgb(kSeed); }

    // Neither a property nor invokable, so it is for C++ callers; QML goes through the named
    // properties.
    QColor color(color::Role role) const;

private:
    // Set in the constructor's initialiser list and not changed afterwards, which the CONSTANT
    // properties depend on.
    color::Scheme m_scheme;
};

} // namespace aktenhort::ui
