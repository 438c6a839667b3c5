/*
 * Turns a role name and the desktop's font into a font and a line height. Both results start from
 * the same table entry and the same scale factor, the base's pixel size over 14, so text and line
 * height grow together.
 */
#include "look/type_scale.h"

#include <QGuiApplication>
#include <QScreen>

#include <array>
#include <utility>

namespace aktenhort::look {

namespace {

constexpr qreal kReferenceSize = 14; // body medium

// Material 3 type scale tokens (m3.material.io, "Typography", type scale):
// size, line height, weight, tracking, all in px.
const std::array<std::pair<const char *, TypeStyle>, 15> kScale = {{
    {"displayLarge", {57, 64, QFont::Normal, -0.25}},
    {"displayMedium", {45, 52, QFont::Normal, 0}},
    {"displaySmall", {36, 44, QFont::Normal, 0}},
    {"headlineLarge", {32, 40, QFont::Normal, 0}},
    {"headlineMedium", {28, 36, QFont::Normal, 0}},
    {"headlineSmall", {24, 32, QFont::Normal, 0}},
    {"titleLarge", {22, 28, QFont::Normal, 0}},
    {"titleMedium", {16, 24, QFont::Medium, 0.15}},
    {"titleSmall", {14, 20, QFont::Medium, 0.1}},
    {"bodyLarge", {16, 24, QFont::Normal, 0.5}},
    {"bodyMedium", {14, 20, QFont::Normal, 0.25}},
    {"bodySmall", {12, 16, QFont::Normal, 0.4}},
    {"labelLarge", {14, 20, QFont::Medium, 0.1}},
    {"labelMedium", {12, 16, QFont::Medium, 0.5}},
    {"labelSmall", {11, 16, QFont::Medium, 0.5}},
}};

TypeStyle styleOrBody(const QString &role)
{
    // Repeats the bodyMedium row of kScale; change both together.
    return typeStyle(role).value_or(TypeStyle{14, 20, QFont::Normal, 0.25});
}

} // namespace

std::optional<TypeStyle> typeStyle(const QString &role)
{
    for (const auto &[name, style] : kScale) {
        if (role == QLatin1String(name))
            return style;
    }
    return std::nullopt;
}

qreal basePixelSize(const QFont &base)
{
    if (base.pixelSize() > 0)
        return base.pixelSize();
    const QScreen *screen = QGuiApplication::primaryScreen();
    const qreal dpi = screen ? screen->logicalDotsPerInchY() : 96;
    // A point is 1/72 inch, so 10.5 * 96 / 72 = 14 px, which gives a factor of 1.
    const qreal points = base.pointSizeF() > 0 ? base.pointSizeF() : 10.5; // 14 px at 96 dpi
    return points * dpi / 72;
}

QFont typeFont(const QString &role, const QFont &base)
{
    const TypeStyle style = styleOrBody(role);
    const qreal factor = basePixelSize(base) / kReferenceSize;
    QFont font(base);
    // setPixelSize() needs a size above zero, hence the floor of 1. With a 21 px base the factor
    // is 1.5 and bodyLarge becomes 24 px.
    font.setPixelSize(qMax(1, qRound(style.size * factor)));
    font.setWeight(QFont::Weight(style.weight));
    font.setLetterSpacing(QFont::AbsoluteSpacing, style.tracking * factor);
    return font;
}

qreal typeLineHeight(const QString &role, const QFont &base)
{
    // Rounded to whole pixels: headlineSmall with a 15 px base is 32 * 15 / 14 = 34.28, so 34.
    return qRound(styleOrBody(role).lineHeight * basePixelSize(base) / kReferenceSize);
}

} // namespace aktenhort::look
