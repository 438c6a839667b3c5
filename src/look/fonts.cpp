#include "look/fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QStringList>

namespace aktenhort::look {

namespace {

QString &registeredText()
{
    static QString family = QStringLiteral("Roboto");
    return family;
}

QString &registeredIcons()
{
    static QString family = QStringLiteral("Material Icons");
    return family;
}

// The family of an embedded font file, or an empty string when it cannot be
// loaded; the known family name then stays, and the system's fonts fill in.
QString addFont(const QString &path)
{
    const int id = QFontDatabase::addApplicationFont(path);
    if (id < 0)
        return {};
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    return families.isEmpty() ? QString() : families.first();
}

} // namespace

void installFonts()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;

    for (const char *face : {"Regular", "Medium", "Bold"}) {
        const QString family =
            addFont(QStringLiteral(":/fonts/Roboto-%1.ttf").arg(QLatin1String(face)));
        if (!family.isEmpty())
            registeredText() = family;
    }
    const QString icons = addFont(QStringLiteral(":/fonts/MaterialIcons-Regular.ttf"));
    if (!icons.isEmpty())
        registeredIcons() = icons;

    // Roboto at the size the desktop asks for; the type scale grows from it.
    QFont font = QGuiApplication::font();
    font.setFamily(registeredText());
    font.setStyleStrategy(QFont::PreferAntialias);
    QGuiApplication::setFont(font);
}

QString textFontFamily()
{
    return registeredText();
}

QString iconFontFamily()
{
    return registeredIcons();
}

} // namespace aktenhort::look
