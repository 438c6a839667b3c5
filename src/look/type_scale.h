#pragma once

#include <QFont>
#include <QString>

#include <optional>

namespace aktenhort::look {

// One role of the Material 3 type scale, in pixels at the scale's own
// reference size (body medium = 14 px).
struct TypeStyle {
    qreal size;
    qreal lineHeight;
    int weight; // QFont::Weight
    qreal tracking;
};

// The role named `role` ("displayLarge" … "labelSmall"), if there is one.
std::optional<TypeStyle> typeStyle(const QString &role);

// The base font's size in pixels: the desktop's font stands for body medium.
qreal basePixelSize(const QFont &base);

// The font of `role` for a desktop whose font is `base`: the base family,
// every size scaled by the base's size over 14 px. An unknown role is body
// medium.
QFont typeFont(const QString &role, const QFont &base);

// The role's line height in pixels for that base.
qreal typeLineHeight(const QString &role, const QFont &base);

} // namespace aktenhort::look
