#pragma once

#include <QLoggingCategory>
#include <QString>

namespace aktenhort::app {

// Qt's own messages (every category of Qt, and the default one).
Q_DECLARE_LOGGING_CATEGORY(lcQt)
// The QML engine's warnings and the console of its scripts.
Q_DECLARE_LOGGING_CATEGORY(lcQml)

// Routes Qt's and QML's messages into lcQt and lcQml, which are off by
// default (QT_LOGGING_RULES="aktenhort.qt=true;aktenhort.qml=true" turns
// them on): a warning about a document's picture or file would otherwise
// print its path, and with it the document's name. Routed messages lose
// every address and path (see withoutNames). Fatal messages, such as Qt's
// report that the program cannot start without a display, are always
// printed. Messages of the product's own categories pass unchanged. Call
// before the QGuiApplication is made; safe to call twice.
void installMessageHandler();

// `message` with each line cut off where a path or an address begins
// (everything after it might be part of a file name), except the
// program's own qrc: addresses.
QString withoutNames(const QString &message);

} // namespace aktenhort::app
