/*
 * Gives QML one object to bind to for the role colours, the light or dark choice and the fonts of
 * the type scale. Each role colour property reads through a getter that passes its role to
 * color(), and all of them share schemeChanged, so one signal makes QML read the whole palette
 * again. The colorScheme setting and the application's font have signals of their own, because
 * they can change independently of the palette. The seed is fixed at compile time, so a scheme
 * once derived from it stays valid for the life of the object.
 */
#pragma once

#include "look/color/scheme.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>

#include <optional>

namespace aktenhort::look {

// The product's colours and fonts for QML: the Material 3 scheme of the seed
// colour Material teal, every colour role as a property. The scheme is light
// or dark as the desktop prefers and changes while running; `colorScheme`
// ("system", "light" or "dark"; at start the environment variable
// AKTENHORT_COLOR_SCHEME, else "system") can force one of them.
class Theme : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString colorScheme READ colorScheme WRITE setColorScheme NOTIFY colorSchemeChanged)
    Q_PROPERTY(bool dark READ dark NOTIFY schemeChanged)
    Q_PROPERTY(QColor primary READ primary NOTIFY schemeChanged)
    Q_PROPERTY(QColor onPrimary READ onPrimary NOTIFY schemeChanged)
    Q_PROPERTY(QColor primaryContainer READ primaryContainer NOTIFY schemeChanged)
    Q_PROPERTY(QColor onPrimaryContainer READ onPrimaryContainer NOTIFY schemeChanged)
    Q_PROPERTY(QColor secondary READ secondary NOTIFY schemeChanged)
    Q_PROPERTY(QColor onSecondary READ onSecondary NOTIFY schemeChanged)
    Q_PROPERTY(QColor secondaryContainer READ secondaryContainer NOTIFY schemeChanged)
    Q_PROPERTY(QColor onSecondaryContainer READ onSecondaryContainer NOTIFY schemeChanged)
    Q_PROPERTY(QColor tertiary READ tertiary NOTIFY schemeChanged)
    Q_PROPERTY(QColor onTertiary READ onTertiary NOTIFY schemeChanged)
    Q_PROPERTY(QColor tertiaryContainer READ tertiaryContainer NOTIFY schemeChanged)
    Q_PROPERTY(QColor onTertiaryContainer READ onTertiaryContainer NOTIFY schemeChanged)
    Q_PROPERTY(QColor error READ error NOTIFY schemeChanged)
    Q_PROPERTY(QColor onError READ onError NOTIFY schemeChanged)
    Q_PROPERTY(QColor errorContainer READ errorContainer NOTIFY schemeChanged)
    Q_PROPERTY(QColor onErrorContainer READ onErrorContainer NOTIFY schemeChanged)
    Q_PROPERTY(QColor background READ background NOTIFY schemeChanged)
    Q_PROPERTY(QColor onBackground READ onBackground NOTIFY schemeChanged)
    Q_PROPERTY(QColor surface READ surface NOTIFY schemeChanged)
    Q_PROPERTY(QColor onSurface READ onSurface NOTIFY schemeChanged)
    Q_PROPERTY(QColor surfaceVariant READ surfaceVariant NOTIFY schemeChanged)
    Q_PROPERTY(QColor onSurfaceVariant READ onSurfaceVariant NOTIFY schemeChanged)
    Q_PROPERTY(QColor outline READ outline NOTIFY schemeChanged)
    Q_PROPERTY(QColor outlineVariant READ outlineVariant NOTIFY schemeChanged)
    Q_PROPERTY(QColor shadow READ shadow NOTIFY schemeChanged)
    Q_PROPERTY(QColor scrim READ scrim NOTIFY schemeChanged)
    Q_PROPERTY(QColor inverseSurface READ inverseSurface NOTIFY schemeChanged)
    Q_PROPERTY(QColor inverseOnSurface READ inverseOnSurface NOTIFY schemeChanged)
    Q_PROPERTY(QColor inversePrimary READ inversePrimary NOTIFY schemeChanged)
    Q_PROPERTY(QColor surfaceDim READ surfaceDim NOTIFY schemeChanged)
    Q_PROPERTY(QColor surfaceBright READ surfaceBright NOTIFY schemeChanged)
    Q_PROPERTY(QColor surfaceContainerLowest READ surfaceContainerLowest NOTIFY schemeChanged)
    Q_PROPERTY(QColor surfaceContainerLow READ surfaceContainerLow NOTIFY schemeChanged)
    Q_PROPERTY(QColor surfaceContainer READ surfaceContainer NOTIFY schemeChanged)
    Q_PROPERTY(QColor surfaceContainerHigh READ surfaceContainerHigh NOTIFY schemeChanged)
    Q_PROPERTY(QColor surfaceContainerHighest READ surfaceContainerHighest NOTIFY schemeChanged)
    Q_PROPERTY(QColor surfaceTint READ surfaceTint NOTIFY schemeChanged)
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
    Q_PROPERTY(QString iconFontFamily READ iconFontFamily CONSTANT)
    Q_PROPERTY(QFont applicationFont READ applicationFont NOTIFY applicationFontChanged)
    Q_PROPERTY(QColor seed READ seed CONSTANT)

public:
    explicit Theme(QObject *parent = nullptr);

    // Material teal.
    static constexpr color::Argb kSeed = 0xff009688;

    // The getters keep no colour of their own; each asks color() anew, so a value read before
    // schemeChanged must not be held on to. In each body the first `color` is the member function
    // and the one before `::` is the namespace: a name followed by `::` is looked up among
    // namespaces and types only, so the member does not hide it. A new role needs both a getter
    // here and a Q_PROPERTY line with NOTIFY schemeChanged, or its bindings would keep the old
    // colour after a switch.
    QColor primary() const { return color(color::Role::Primary); }
    QColor onPrimary() const { return color(color::Role::OnPrimary); }
    QColor primaryContainer() const { return color(color::Role::PrimaryContainer); }
    QColor onPrimaryContainer() const { return color(color::Role::OnPrimaryContainer); }
    QColor secondary() const { return color(color::Role::Secondary); }
    QColor onSecondary() const { return color(color::Role::OnSecondary); }
    QColor secondaryContainer() const { return color(color::Role::SecondaryContainer); }
    QColor onSecondaryContainer() const { return color(color::Role::OnSecondaryContainer); }
    QColor tertiary() const { return color(color::Role::Tertiary); }
    QColor onTertiary() const { return color(color::Role::OnTertiary); }
    QColor tertiaryContainer() const { return color(color::Role::TertiaryContainer); }
    QColor onTertiaryContainer() const { return color(color::Role::OnTertiaryContainer); }
    QColor error() const { return color(color::Role::Error); }
    QColor onError() const { return color(color::Role::OnError); }
    QColor errorContainer() const { return color(color::Role::ErrorContainer); }
    QColor onErrorContainer() const { return color(color::Role::OnErrorContainer); }
    QColor background() const { return color(color::Role::Background); }
    QColor onBackground() const { return color(color::Role::OnBackground); }
    QColor surface() const { return color(color::Role::Surface); }
    QColor onSurface() const { return color(color::Role::OnSurface); }
    QColor surfaceVariant() const { return color(color::Role::SurfaceVariant); }
    QColor onSurfaceVariant() const { return color(color::Role::OnSurfaceVariant); }
    QColor outline() const { return color(color::Role::Outline); }
    QColor outlineVariant() const { return color(color::Role::OutlineVariant); }
    QColor shadow() const { return color(color::Role::Shadow); }
    QColor scrim() const { return color(color::Role::Scrim); }
    QColor inverseSurface() const { return color(color::Role::InverseSurface); }
    QColor inverseOnSurface() const { return color(color::Role::InverseOnSurface); }
    QColor inversePrimary() const { return color(color::Role::InversePrimary); }
    QColor surfaceDim() const { return color(color::Role::SurfaceDim); }
    QColor surfaceBright() const { return color(color::Role::SurfaceBright); }
    QColor surfaceContainerLowest() const { return color(color::Role::SurfaceContainerLowest); }
    QColor surfaceContainerLow() const { return color(color::Role::SurfaceContainerLow); }
    QColor surfaceContainer() const { return color(color::Role::SurfaceContainer); }
    QColor surfaceContainerHigh() const { return color(color::Role::SurfaceContainerHigh); }
    QColor surfaceContainerHighest() const { return color(color::Role::SurfaceContainerHighest); }
    QColor surfaceTint() const { return color(color::Role::SurfaceTint); }

    // Both families are CONSTANT properties: QML does not watch them for changes, so they must
    // give the same answer for the whole run.
    QString fontFamily() const;
    QString iconFontFamily() const;
    // The application's font (the desktop's size, see installFonts); unlike
    // Qt.application.font it tells QML when it changes.
    QFont applicationFont() const;
    // The font and line height (px) of a type scale role ("bodyMedium", …)
    // for the font `base`; QML passes applicationFont, so that its bindings
    // follow a change of the application's font.
    Q_INVOKABLE QFont font(const QString &role, const QFont &base) const;
    Q_INVOKABLE qreal lineHeight(const QString &role, const QFont &base) const;
    // What an icon text draws for the icon `name` (see look::iconText).
    Q_INVOKABLE QString iconText(const QString &name) const;
    // fromRgb() ignores the alpha byte and gives an opaque colour: 0xff009688 becomes red 0, green
    // 150, blue 136. The value does not depend on light or dark, which lets the property be
    // CONSTANT.
    QColor seed() const { return QColor::fromRgb(kSeed); }

    // The one way from a role to its colour, shared by the getters above. It is not invokable, so
    // QML reaches the colours through the properties.
    QColor color(color::Role role) const;

    // The setting, not its outcome: with "system" this does not tell which scheme is on screen;
    // dark() does.
    QString colorScheme() const { return m_colorScheme; }
    // Anything but "light" or "dark" follows the desktop.
    void setColorScheme(const QString &scheme);
    // Announced by schemeChanged like the colours, so a binding that mixes dark with a role colour
    // is told of both by the same signal.
    bool dark() const { return m_dark; }

signals:
    // Must be emitted after m_dark has its new value: QML bindings read their properties again
    // during the emit and would otherwise pick up the old state.
    void schemeChanged();
    // Separate from schemeChanged because the setting can change while the colours stay: going
    // from "system" to "dark" on a desktop that is already dark leaves the palette as it was.
    void colorSchemeChanged();
    // Bindings that pass applicationFont to font() or lineHeight() are evaluated again through
    // this signal, since those two calls have no notification of their own.
    void applicationFontChanged();

private:
    void update();
    const color::Scheme &scheme() const;

    // Each derived from the seed when it is first shown.
    mutable std::optional<color::Scheme> m_light;
    // Mutable so that const members can fill it on demand. Light and dark have a slot each, so
    // switching back and forth need not discard the other one. This is the scheme itself; m_dark
    // below is only the flag.
    mutable std::optional<color::Scheme> m_darkScheme;
    // Has no initial value here, so it is an empty string until the constructor or the setter
    // gives it one.
    QString m_colorScheme;
    bool m_dark = false;
};

} // namespace aktenhort::look
