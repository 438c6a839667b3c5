/*
 * Turns the program's arguments into a CommandLine, reading them from left to right and stopping
 * at the first one that settles the outcome: a request for help or the version, or a mistake.
 * Options meant for Qt are stepped over together with their values, so that of a normal run only
 * the server address is kept. Nothing is printed here; errors, the help and the version are handed
 * back as German text for the caller to show.
 */
#include "app/command_line.h"

#include "build_config.h"

#include <QUrl>

#include <algorithm>

namespace aktenhort::app {

namespace {

// Options that QGuiApplication takes for itself: these with a value in the
// next argument, these on their own, and these with "=value" attached.
const QStringList kQtOptionsWithValue = {
    QStringLiteral("platform"),        QStringLiteral("platformpluginpath"),
    QStringLiteral("platformtheme"),   QStringLiteral("plugin"),
    QStringLiteral("qwindowgeometry"), QStringLiteral("qwindowicon"),
    QStringLiteral("qwindowtitle"),    QStringLiteral("session"),
    QStringLiteral("display"),         QStringLiteral("geometry")};
// The lists hold names without dashes, because the parser strips one or two before it looks a name
// up.
const QStringList kQtFlags = {QStringLiteral("reverse")};
// The equals sign belongs to the prefix, so the bare name without a value is reported as an
// unknown option.
const QStringList kQtAttached = {QStringLiteral("qmljsdebugger=")};

QString quoted(const QString &text)
{
    return QStringLiteral("„%1“").arg(text);
}

CommandLine failure(const QString &error)
{
    CommandLine result;
    result.action = CommandLine::Action::Error;
    result.error = error;
    return result;
}

bool usableServerAddress(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme();
    return url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http")) &&
           !url.host().isEmpty();
}

} // namespace

// Starts at index 1 to pass over the program's name; an empty list therefore yields the default
// action, Run.
CommandLine parseCommandLine(const QStringList &arguments)
{
    CommandLine result;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("-h") || argument == QLatin1String("--help")) {
            // Returning at once means that mistakes after --help go unreported, while one before
            // it has already ended the parsing with an error.
            result.action = CommandLine::Action::Help;
            return result;
        }
        if (argument == QLatin1String("-v") || argument == QLatin1String("--version")) {
            result.action = CommandLine::Action::Version;
            return result;
        }
        if (argument == QLatin1String("--server") ||
            argument.startsWith(QLatin1String("--server="))) {
            // Repeating the option is an error even when both addresses are the same, so neither
            // silently wins.
            if (result.server)
                return failure(QStringLiteral("Die Option --server ist mehrfach angegeben."));
            QString value;
            if (argument.startsWith(QLatin1String("--server="))) {
                // Nine is the length of "--server=". With nothing after the equals sign the value
                // is empty and fails the address check below.
                value = argument.mid(9);
            } else if (i + 1 < arguments.size()) {
                // Moves the index onto the value, so the loop does not read it again as an
                // argument. Whatever follows is taken: "--server --help" complains that --help is
                // no address.
                value = arguments.at(++i);
            } else {
                return failure(QStringLiteral("Nach --server fehlt die Serveradresse."));
            }
            value = value.trimmed();
            if (!usableServerAddress(value)) {
                // Both texts go into one arg() call, which fills the places in a single pass; a
                // "%2" inside the typed address is thus left as it is.
                return failure(
                    QStringLiteral("%1 ist keine Serveradresse. Gib sie mit http:// oder "
                                   "https:// an, etwa %2.")
                        .arg(quoted(value), QString::fromUtf8(build::defaultServerUrl)));
            }
            result.server = value;
            continue;
        }
        // A lone "-" is no option and falls through to the error for stray arguments.
        if (argument.startsWith(QLatin1Char('-')) && argument.size() > 1) {
            // Qt reads its options with one dash or two.
            const QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
            if (kQtOptionsWithValue.contains(name)) {
                if (i + 1 >= arguments.size())
                    return failure(QStringLiteral("Nach %1 fehlt ein Wert.").arg(argument));
                // Skips the value unread. Without this the "xcb" of "-platform xcb" would be
                // refused as a stray argument.
                ++i;
                continue;
            }
            const bool attached = std::any_of(kQtAttached.begin(), kQtAttached.end(),
                                              [&](const QString &p) { return name.startsWith(p); });
            if (kQtFlags.contains(name) || attached)
                continue;
            return failure(QStringLiteral("Die Option %1 gibt es nicht.").arg(quoted(argument)));
        }
        return failure(QStringLiteral("Mit dem Argument %1 kann Aktenhort nichts anfangen. Eine "
                                      "Serveradresse wird mit --server angegeben.")
                           .arg(quoted(argument)));
    }
    return result;
}

QString helpText()
{
    return QStringLiteral(
               "Aufruf: aktenhort [OPTIONEN]\n"
               "\n"
               "Aktenhort ist der Desktop-Client für einen gehosteten Dokumententresor.\n"
               "\n"
               "Optionen:\n"
               "  -h, --help         diese Hilfe zeigen\n"
               "  -v, --version      die Version zeigen\n"
               "  --server ADRESSE   die Anmeldung mit dieser Serveradresse beginnen\n"
               "                     (statt %1); eine gespeicherte\n"
               "                     Anmeldung öffnet weiter ihren eigenen Server\n"
               "\n"
               "Dazu die Optionen von Qt, etwa -platform NAME.\n"
               "Läuft Aktenhort schon, holt ein weiterer Start dessen Fenster nach vorn.\n")
        .arg(QString::fromUtf8(build::defaultServerUrl));
}

QString versionText()
{
    return QStringLiteral("Aktenhort %1\n").arg(QString::fromUtf8(build::version));
}

} // namespace aktenhort::app
