/*
 * Computes the scheme once, at construction, from the fixed seed; the colour getters then only
 * look up the stored result.
 */
#include "ui/theme.h"

#include "ui/fonts.h"

namespace aktenhort::ui {

Theme::Theme(QObject *parent) : QObject(parent), m_scheme(color::Scheme::tonalSpotLight(kSeed)) {}

QColor Theme::color(color::Role role) const
{
    // fromRgb() ignores the alpha byte, so the colours are opaque.
    return QColor::fromRgb(m_scheme.color(role));
}

QString Theme::fontFamily() const
{
    return textFontFamily();
}

QString Theme::iconFontFamily() const
{
    // The qualifier is essential: the bare name would find this member function and call itself
    // forever.
    return ui::iconFontFamily();
}

} // namespace aktenhort::ui
