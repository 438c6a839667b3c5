// Renders the start-up page, the sign-in steps and the QR dialog to PNG
// files, each state reached through the screens' own state objects and
// controls against local servers. Usage: aktenhort_screenshots [folder]

#include "scripted_server.h"
#include "view_support.h"

#include "screens/login/login_screen.h"
#include "storage/app_data.h"
#include "storage/preference_store.h"
#include "look/accessibility.h"
#include "look/fonts.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <functional>
#include <memory>

// Builds a window per state, drives it there through fields and state calls, and writes a numbered
// PNG. The blocks in main() run in file order, each with a Scene of its own and, where the state
// depends on an answer, a server of its own. Queued answers are used up in order, so they are
// queued before the call that sends the request. A state that is not reached ends the program
// through qFatal().
Q_IMPORT_QML_PLUGIN(AktenhortPlugin)

using namespace aktenhort;
using namespace aktenhort::test;

namespace {

constexpr int kWidth = 960;
constexpr int kHeight = 720;

// Puts the screen's type name in front of the braces and the extra text inside them. "StartupGate"
// with "gate: StartupGateState {}" becomes StartupGate { anchors.fill: parent; gate:
// StartupGateState {} }, where the semicolon lets both bindings share a line.
QByteArray host(const char *screen, const char *extra)
{
    return QByteArray(R"(
import QtQuick
import Aktenhort
Window {
    width: )") +
           QByteArray::number(kWidth) + R"(
    height: )" +
           QByteArray::number(kHeight) + R"(
    visible: true
    color: Theme.surface
    )" + screen +
           R"( { anchors.fill: parent; )" + extra + R"( }
}
)";
}

// The engine owns the window and everything in it; window and state are borrowed pointers that end
// with the scene.
class Scene {
public:
    explicit Scene(const char *screen, const char *extra = "")
    {
        // Lets the engine find the module behind "import Aktenhort" among the resources linked
        // into the program.
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        // The source comes from memory; the URL is the base for relative references and the name
        // shown in QML errors.
        engine.loadData(host(screen, extra),
                        QUrl(QStringLiteral("qrc:/qt/qml/Aktenhort/tools/Host.qml")));
        // loadData() returns nothing, so a mistake in the QML shows up as an empty list of root
        // objects.
        if (engine.rootObjects().isEmpty())
            qFatal("the scene %s did not load", screen);
        window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
        if (!QTest::qWaitForWindowExposed(window))
            qFatal("the window was not shown");
        // Not checked, since a scene need not hold a sign-in screen: the start-up scene makes no
        // use of state.
        state = qobject_cast<LoginScreenState *>(
            findByName(window->contentItem(), QStringLiteral("loginState")));
    }

    // Searches anew on each call, so items that appear later, such as the code field, are found
    // too. Callers may use the result without a null check.
    QQuickItem *item(const char *name)
    {
        QQuickItem *found = findItem(window, QString::fromLatin1(name));
        if (!found)
            qFatal("no item named %s", name);
        return found;
    }

    // The event loop keeps running during the wait, so network answers and bindings can bring the
    // condition about.
    void waitFor(const std::function<bool()> &condition)
    {
        if (!QTest::qWaitFor(condition, 15000))
            qFatal("the screen did not reach the state to record");
    }

    void save(const QString &folder, const char *name)
    {
        // Let transitions and the floating labels come to rest.
        QTest::qWait(450);
        const QString path =
            QDir(folder).filePath(QString::fromLatin1(name) + QStringLiteral(".png"));
        // The image format follows from the ".png" suffix.
        if (!window->grabWindow().save(path))
            qFatal("cannot write %s", qPrintable(path));
        std::printf("%s\n", qPrintable(path));
    }

    QQmlApplicationEngine engine;
    QQuickWindow *window = nullptr;
    LoginScreenState *state = nullptr;
};

// Fills the fields without signing in; the first sign-in step has to be on show.
void credentials(Scene &scene, const QString &server)
{
    scene.item("serverField")->setProperty("text", server);
    scene.item("loginField")->setProperty("text", QStringLiteral("anna.schmidt@example.org"));
    scene.item("passwordField")->setProperty("text", QStringLiteral("geheim123"));
}

// Returns once the code step is there. The answer therefore has to ask for a second factor,
// otherwise the wait runs out and ends the program.
void twoFactor(Scene &scene, ScriptedServer &server, const QByteArray &answer)
{
    server.enqueueOk(answer);
    credentials(scene, server.baseUrl());
    scene.state->login();
    scene.waitFor([&] { return findItem(scene.window, QStringLiteral("codeField")) != nullptr; });
}

} // namespace

int main(int argc, char *argv[])
{
    // No keyring: the start-up page then waits for it, long enough to be
    // recorded, and nothing here is meant to store a sign-in.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/aktenhort-screenshots");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Aktenhort"));
    QCoreApplication::setOrganizationName(QStringLiteral("Aktenhort"));
    // The style has to be chosen before the first QML that uses the controls is loaded.
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    look::installFonts();
    look::installAccessibility();

    // Read from the application, not argv, because Qt has already taken out its own options: after
    // "-platform offscreen out" the folder is still "out".
    const QString folder = app.arguments().value(1, QStringLiteral("screenshots"));
    QDir().mkpath(folder);

    {
        // A stored address and user information without a token in reach.
        storage::PreferenceStore preferences(
            storage::PreferenceStore::databasePath(storage::appDataDir()));
        preferences.open();
        preferences.writeString(QStringLiteral("base_url"),
                                QStringLiteral("https://quendix.example"));
        preferences.writeString(QStringLiteral("user_info"), QStringLiteral("{}"));
    }
    {
        Scene scene("StartupGate", "gate: StartupGateState {}");
        scene.save(folder, "01-startup");
    }
    {
        Scene scene("LoginScreen");
        scene.save(folder, "02-login-idle");
    }
    {
        Scene scene("LoginScreen");
        ScriptedServer holding;
        // The sign-in request finds no queued answer and is held, which keeps the screen busy for
        // the picture.
        holding.holdUnscripted();
        credentials(scene, holding.baseUrl());
        scene.state->login();
        scene.waitFor([&] { return holding.heldCount() == 1; });
        scene.save(folder, "03-login-busy");
    }
    {
        Scene scene("LoginScreen");
        ScriptedServer server;
        server.enqueueError(QStringLiteral("E-Mail oder Passwort ist falsch."), 401);
        credentials(scene, server.baseUrl());
        scene.state->login();
        // Relies on login() having set busy before it returns; otherwise the wait would end at
        // once.
        scene.waitFor([&] { return !scene.state->busy(); });
        scene.save(folder, "04-login-error");
    }
    {
        Scene scene("LoginScreen");
        click(scene.item("qrButton"));
        QObject *dialog = findByName(scene.window->contentItem(), QStringLiteral("qrDialog"));
        scene.waitFor([&] { return dialog->property("opened").toBool(); });
        scene.save(folder, "05-qr-dialog-empty");
        // Typed at the window, not at an item: the text lands in whatever has the focus in the
        // open dialog.
        typeText(scene.window, QStringLiteral("APP_LOGIN:7f3c9a1e5b2d4c6e8a0b"));
        scene.save(folder, "06-qr-dialog-filled");
    }
    {
        Scene scene("LoginScreen");
        ScriptedServer server;
        // The answer names no method, unlike the one for the authenticator picture below, which
        // says "totp".
        twoFactor(scene, server, R"({"needs_2fa":true,"pending_token":"p"})");
        scene.save(folder, "07-2fa-email");
    }
    {
        Scene scene("LoginScreen");
        ScriptedServer holding;
        holding.holdUnscripted();
        // The one scripted answer serves the sign-in; the code check after it finds none and is
        // the request that is held.
        holding.enqueueOk(R"({"needs_2fa":true,"pending_token":"p","method":"totp"})");
        credentials(scene, holding.baseUrl());
        scene.state->login();
        scene.waitFor(
            [&] { return findItem(scene.window, QStringLiteral("codeField")) != nullptr; });
        scene.item("codeField")->setProperty("text", QStringLiteral("482913"));
        scene.state->verifyCode();
        scene.waitFor([&] { return holding.heldCount() == 1; });
        scene.save(folder, "08-2fa-authenticator-busy");
    }
    {
        Scene scene("LoginScreen");
        ScriptedServer server;
        twoFactor(scene, server, R"({"needs_2fa":true,"pending_token":"p"})");
        server.enqueueError(QStringLiteral("Der Code ist ungültig oder abgelaufen."));
        scene.item("codeField")->setProperty("text", QStringLiteral("000000"));
        scene.state->verifyCode();
        scene.waitFor([&] { return !scene.state->busy(); });
        // Queued after the refused code has been dealt with, so it answers the request for a new
        // code.
        server.enqueueOk();
        scene.state->resendCode();
        scene.waitFor([&] {
            QObject *snackbar = findByName(scene.window->contentItem(), QStringLiteral("snackbar"));
            return snackbar && snackbar->property("opened").toBool();
        });
        scene.save(folder, "09-2fa-error-and-notice");
    }
    {
        Scene scene("LoginScreen");
        scene.window->resize(360, 560);
        scene.save(folder, "10-login-narrow");
    }
    return 0;
}
