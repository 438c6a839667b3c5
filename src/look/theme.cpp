/*
 * Supplies colours, fonts and icon texts, and decides between light and dark. The constructor,
 * setColorScheme() and the desktop's signal all lead to update(), which settles m_dark and
 * announces a change. Colour lookups then go through scheme(), which picks the set that matches
 * m_dark.
 */
#include "look/theme.h"

#include "look/appearance.h"
#include "look/fonts.h"
#include "look/type_scale.h"

#include <QGuiApplication>

namespace aktenhort::look {

namespace {

const QString kSystem = QStringLiteral("system");
const QString kLight = QStringLiteral("light");
const QString kDark = QStringLiteral("dark");

QString normalised(const QString &scheme)
{
    // The comparison is exact, so "Dark" or an unset environment variable means "system".
    return scheme == kLight || scheme == kDark ? scheme : kSystem;
}

} // namespace

Theme::Theme(QObject *parent)
    : QObject(parent), m_colorScheme(normalised(qEnvironmentVariable("AKTENHORT_COLOR_SCHEME")))
{
    connect(DesktopAppearance::shared(), &DesktopAppearance::prefersDarkChanged, this,
            &Theme::update);
    // Qt would have us watch for QEvent::ApplicationFontChange instead, but
    // only a filter on the application object sees it, and such a filter is
    // asked about every event of the program.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    connect(qGuiApp, &QGuiApplication::fontChanged, this, &Theme::applicationFontChanged);
    QT_WARNING_POP
    update();
}

const color::Scheme &Theme::scheme() const
{
    std::optional<color::Scheme> &shown = m_dark ? m_darkScheme : m_light;
    // Each variant is computed on first use and kept. The seed is constant, so a kept scheme does
    // not go stale and the returned reference stays good across later switches.
    if (!shown)
        shown = color::Scheme::tonalSpot(kSeed, m_dark);
    return *shown;
}

QColor Theme::color(color::Role role) const
{
    return QColor::fromRgb(scheme().color(role));
}

void Theme::setColorScheme(const QString &scheme)
{
    const QString value = normalised(scheme);
    if (value == m_colorScheme)
        return;
    m_colorScheme = value;
    // Sent before update(), so a listener that reads a colour here still gets the previous
    // scheme's; schemeChanged() marks the new colours.
    emit colorSchemeChanged();
    update();
}

void Theme::update()
{
    const bool dark = m_colorScheme == kSystem ? DesktopAppearance::shared()->prefersDark()
                                               : m_colorScheme == kDark;
    // Going from "system" to "dark" on a dark desktop changes the setting but no colour, so
    // schemeChanged() is not sent.
    if (dark == m_dark)
        return;
    m_dark = dark;
    emit schemeChanged();
}

QString Theme::fontFamily() const
{
    return textFontFamily();
}

QString Theme::iconFontFamily() const
{
    return look::iconFontFamily();
}

QFont Theme::applicationFont() const
{
    return QGuiApplication::font();
}

QString Theme::iconText(const QString &name) const
{
    return look::iconText(name);
}

QFont Theme::font(const QString &role, const QFont &base) const
{
    return typeFont(role, base);
}

qreal Theme::lineHeight(const QString &role, const QFont &base) const
{
    return typeLineHeight(role, base);
}

} // namespace aktenhort::look
