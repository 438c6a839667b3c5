#pragma once

// The main screen in a real window, for the view tests and the recordings:
// a session on a given server address, the screen's state, and its items
// and cards by name and row.

#include "documents_test_util.h"
#include "view_support.h"

#include "screens/documents/documents_screen.h"
#include "session/signed_in_session.h"

#include <QQmlApplicationEngine>
#include <QTest>

#include <memory>

namespace aktenhort::test {

class DocumentsWindow {
public:
    ~DocumentsWindow() { close(); }

    // Shows the screen and hands it a session; that starts the first load.
    bool open(const QString &baseUrl, const LocalStoreOptions &options, int width = 960,
              int height = 720)
    {
        const QByteArray host = QByteArray(R"(
import QtQuick
import Aktenhort
Window {
    width: )") + QByteArray::number(width) +
                                R"(
    height: )" + QByteArray::number(height) +
                                R"(
    visible: true
    color: Theme.surface
    DocumentsScreen { objectName: "screen"; anchors.fill: parent }
}
)";
        engine = std::make_unique<QQmlApplicationEngine>();
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine->loadData(host, QUrl(QStringLiteral("qrc:/qt/qml/Aktenhort/test/Host.qml")));
        if (engine->rootObjects().size() != 1)
            return false;
        window = qobject_cast<QQuickWindow *>(engine->rootObjects().first());
        if (!QTest::qWaitForWindowExposed(window))
            return false;
        // Shortcuts only reach the active window.
        window->requestActivate();
        if (!QTest::qWaitForWindowActive(window))
            return false;
        QQuickItem *screen = item("screen");
        state = screen->property("screenState").value<DocumentsScreenState *>();
        if (!state)
            return false;
        screen->setProperty("session", QVariant::fromValue(new SignedInSession(
                                           baseUrl, QStringLiteral("tok-1"), options)));
        return true;
    }

    void close()
    {
        engine.reset();
        window = nullptr;
        state = nullptr;
    }

    // Waits until the screen's loading flag is off.
    bool settle()
    {
        return QTest::qWaitFor([&] { return !state->busy(); }, kWait);
    }

    QQuickItem *item(const char *name) const { return findItem(window, QString::fromLatin1(name)); }

    QQuickItem *card(int row) const
    {
        QQuickItem *list = item("cardList");
        QQuickItem *delegate = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, delegate),
                                  Q_ARG(int, row));
        return delegate;
    }

    QQuickItem *inCard(int row, const char *name) const
    {
        return qobject_cast<QQuickItem *>(findByName(card(row), QString::fromLatin1(name)));
    }

    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;
    DocumentsScreenState *state = nullptr;
};

} // namespace aktenhort::test
