#include "look/fonts.h"

#include "util/start_step.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QStringList>

#include <algorithm>
#include <iterator>
#include <string_view>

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

void registerFonts();

// The font files are read and indexed beside the rest of the start
// (QFontDatabase may be used from any thread); installFonts() waits for it.
StartStep &registering()
{
    static StartStep step(registerFonts);
    return step;
}

bool &installed()
{
    static bool done = false;
    return done;
}

void registerFonts()
{
    // The system's fonts are listed first: Qt lists them only on first use,
    // and a system font of the same family and style registered after ours
    // takes its place (the icon font's WOFF2 copy, say, which is unpacked
    // again at every start).
    QFontDatabase::families();
    for (const char *face : {"Regular", "Medium", "Bold"}) {
        const QString family =
            addFont(QStringLiteral(":/fonts/Roboto-%1.ttf").arg(QLatin1String(face)));
        if (!family.isEmpty())
            registeredText() = family;
    }
    const QString icons = addFont(QStringLiteral(":/fonts/MaterialIcons-Regular.ttf"));
    if (!icons.isEmpty())
        registeredIcons() = icons;
}

struct IconCodePoint {
    std::string_view name;
    char16_t codePoint;
};

constexpr IconCodePoint kIconCodePoints[] = {
#include "icon_code_points.inc"
};

} // namespace

void beginInstallingFonts()
{
    registering().begin();
}

void installFonts()
{
    if (installed())
        return;
    registering().begin();
    registering().wait();
    installed() = true;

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

QString iconText(QStringView name)
{
    const auto latin1 = [](const IconCodePoint &entry) {
        return QLatin1String(entry.name.data(), qsizetype(entry.name.size()));
    };
    const auto found = std::lower_bound(
        std::begin(kIconCodePoints), std::end(kIconCodePoints), name,
        [&](const IconCodePoint &entry, QStringView wanted) {
            return wanted.compare(latin1(entry)) > 0;
        });
    if (found == std::end(kIconCodePoints) || name.compare(latin1(*found)) != 0)
        return name.toString();
    return QString(QChar(found->codePoint));
}

} // namespace aktenhort::look
