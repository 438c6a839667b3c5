#include "app/message_handler.h"

#include <QRegularExpression>
#include <QStringList>

#include <cstring>

namespace aktenhort::app {

Q_LOGGING_CATEGORY(lcQt, "aktenhort.qt", QtFatalMsg)
Q_LOGGING_CATEGORY(lcQml, "aktenhort.qml", QtFatalMsg)

namespace {

const QString kCut = QStringLiteral("<…>");

QtMessageHandler g_previous = nullptr;

bool startsWith(const char *text, const char *prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool isQml(const char *category)
{
    return std::strcmp(category, "qml") == 0 || std::strcmp(category, "js") == 0 ||
           startsWith(category, "qt.qml");
}

// Where a line's first path or address begins: an address with a scheme
// (file:///…, http://…), an absolute path after a blank, a quote or a
// bracket (/home/…, ~/…), a drive or a network share (C:\…, \\server\…).
const QRegularExpression &pathStart()
{
    static const QRegularExpression pattern(QStringLiteral(
        R"((?<![A-Za-z0-9+.\-])[A-Za-z][A-Za-z0-9+.\-]*:/)"
        R"(|(?:^|(?<=[\s"'(\[<=`]))(?:/|~/|\\\\))"
        R"(|(?<![A-Za-z0-9])[A-Za-z]:[\\/])"));
    return pattern;
}

QString lineWithoutNames(const QString &line)
{
    QRegularExpressionMatchIterator matches = pathStart().globalMatch(line);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        // The program's own files: QML source locations in warnings.
        if (match.captured().startsWith(QLatin1String("qrc:")))
            continue;
        return line.left(match.capturedStart()) + kCut;
    }
    return line;
}

void routeMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const char *category = context.category ? context.category : "default";
    if (startsWith(category, "aktenhort.")) {
        g_previous(type, context, message);
        return;
    }
    const QLoggingCategory &target = isQml(category) ? lcQml() : lcQt();
    if (type != QtFatalMsg && !target.isEnabled(type))
        return;
    // No file, line or function: a QML warning's file could be any address.
    const QMessageLogContext routed(nullptr, 0, nullptr, target.categoryName());
    const QString text = std::strcmp(category, "default") == 0
                             ? withoutNames(message)
                             : QStringLiteral("[%1] %2").arg(QLatin1String(category),
                                                             withoutNames(message));
    g_previous(type, routed, text);
}

} // namespace

QString withoutNames(const QString &message)
{
    QStringList lines = message.split(QLatin1Char('\n'));
    for (QString &line : lines)
        line = lineWithoutNames(line);
    return lines.join(QLatin1Char('\n'));
}

void installMessageHandler()
{
    // Qt hands its own printing handler back when no other was installed.
    const QtMessageHandler previous = qInstallMessageHandler(&routeMessage);
    if (previous != &routeMessage)
        g_previous = previous;
}

} // namespace aktenhort::app
