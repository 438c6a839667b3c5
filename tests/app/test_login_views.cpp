// What the start-up, sign-in and documents screens show and allow in each
// state, driven through their controls in a real window.

#include "qr_pictures.h"
#include "scripted_server.h"
#include "view_support.h"

#include "api/api_client.h"
#include "app/aktenhort_app.h"
#include "screens/documents/documents_screen.h"
#include "screens/login/login_screen.h"
#include "look/accessibility.h"
#include "look/fonts.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

// Runs the sign-in screen in a real window and checks what a user would see, with a scripted
// server playing the other side. Before a test, init() builds a new server and window and points
// the server field at that server, and cleanup() takes both down again. A test queues the server's
// answer first, then clicks or types, waits for the screen state to stop being busy, and reads the
// items and the recorded requests. Two tests at the end drop this window and load the real main
// window instead, one through the application and one without it.
Q_IMPORT_QML_PLUGIN(AktenhortPlugin)

using namespace aktenhort;
using namespace aktenhort::test;

namespace {

// Upper limit in milliseconds for the polling waits. They return as soon as their condition holds,
// so a generous value costs time only when a test fails.
constexpr int kWait = 15000;

// The sign-in screen alone, with no navigation around it. The window must be visible because
// load() waits for it to be exposed, and its 600 pixels leave room for the card's full width of
// 440 that idle() expects.
const QByteArray kHost = R"(
import QtQuick
import Aktenhort
Window {
    width: 600
    height: 900
    visible: true
    color: Theme.surface
    LoginScreen { anchors.fill: parent }
}
)";

} // namespace

// Fixture shared by the tests. The window and state pointers are borrowed from what the engine
// loaded, so they are valid only until the engine is reset or replaced.
class LoginViewsTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QQmlApplicationEngine> engine;
    std::unique_ptr<ScriptedServer> server;
    QQuickWindow *window = nullptr;
    LoginScreenState *state = nullptr;

    // Searches again on each call instead of keeping pointers, since items such as the code field
    // come into being only when their step is shown. Most callers use the result unchecked, so the
    // warning names the missing item before a null pointer is used.
    QQuickItem *item(const char *name)
    {
        QQuickItem *found = findItem(window, QString::fromLatin1(name));
        if (!found)
            qWarning("no item named %s", name);
        return found;
    }

    // Searches below the given button, because the sign-in and the verify button both have an
    // indicator of this name and a search from the window could not tell them apart.
    QQuickItem *busyIndicatorOf(const char *button)
    {
        return qobject_cast<QQuickItem *>(
            findByName(item(button), QStringLiteral("busyIndicator")));
    }

    // Returns at once when nothing is running, so it must follow the action that starts the
    // request. That works without a further wait because the state turns busy within the click or
    // key press itself.
    bool settle()
    {
        return QTest::qWaitFor([&] { return !state->busy(); }, kWait);
    }

    // The keys go to the window, not to the field, so the field needs the focus first. The focus
    // stays there afterwards, and tests rely on that when they press Enter next.
    void typeInto(const char *field, const QString &text)
    {
        QQuickItem *target = item(field);
        target->forceActiveFocus();
        target->setProperty("text", QString());
        typeText(window, text);
    }

    // Brings the screen from the credentials to the code step, with the sign-in fields left as
    // they are. The answer is queued before the click so that it is there when the request
    // arrives. The state changes first and the view creates the code field after it, hence the
    // second wait.
    void enterTwoFactorStep(const QByteArray &answer)
    {
        server->enqueueOk(answer);
        click(item("loginButton"));
        QVERIFY(settle());
        QVERIFY(state->twoFactorStep());
        QVERIFY(QTest::qWaitFor([&] { return findItem(window, QStringLiteral("codeField")); }));
    }

    // Builds the window from the host text and fills the borrowed pointers. Calling it again
    // replaces the engine, and with it the earlier window, by a screen in its initial state.
    void load()
    {
        engine = std::make_unique<QQmlApplicationEngine>();
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        // The content comes from memory. The URL only gives it a place, against which relative
        // references are resolved and under which errors are reported.
        engine->loadData(kHost, QUrl(QStringLiteral("qrc:/qt/qml/Aktenhort/test/Host.qml")));
        QCOMPARE(engine->rootObjects().size(), 1);
        window = qobject_cast<QQuickWindow *>(engine->rootObjects().first());
        QVERIFY(window);
        // Clicks and keys need a window that is really on the screen, so no test may start before
        // this.
        QVERIFY(QTest::qWaitForWindowExposed(window));
        state = qobject_cast<LoginScreenState *>(
            findByName(window->contentItem(), QStringLiteral("loginState")));
        QVERIFY(state);
    }

private slots:
    void initTestCase()
    {
        // The style has to be chosen before the first QML that uses the controls is loaded, so it
        // is set once here and not in load().
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        look::installFonts();
        look::installAccessibility();
    }

    void init()
    {
        // A new server for each test also means that its list of requests starts empty, which the
        // exact request counts below depend on.
        server = std::make_unique<ScriptedServer>();
        load();
        // Through the field, as typing would: the state follows it.
        item("serverField")->setProperty("text", server->baseUrl());
        // Guards the tests that follow: if the state did not take over the field's text, their
        // requests would go to the default address and not to the scripted server.
        QCOMPARE(state->serverText(), server->baseUrl());
    }

    // Also called by tests that set up their own window, after which the framework calls it once
    // more. The second call is harmless because resetting an empty pointer does nothing.
    void cleanup()
    {
        engine.reset();
        server.reset();
        window = nullptr;
        state = nullptr;
    }

    void idle()
    {
        QCOMPARE(item("subtitle")->property("text").toString(),
                 QStringLiteral("Quendix-Anmeldung"));
        QVERIFY(shown(item("credentialsStep")));
        // Uses the two-factor loader as the marker for the second step, since the items of that
        // step need not exist yet.
        QVERIFY(!shown(item("twoFactorLoader")));
        QVERIFY(!shown(item("errorBox")));
        QVERIFY(item("loginButton")->isEnabled());
        QVERIFY(!shown(busyIndicatorOf("loginButton")));
        QVERIFY(item("qrButton")->isEnabled());
        QCOMPARE(
            item("qrHint")->property("text").toString(),
            QStringLiteral("QR-Code findest du auf quendix.example unter Einstellungen → App."));
        QCOMPARE(item("orDivider")->property("text").toString(), QStringLiteral("oder"));
        // The full width, reached because the window is wide enough. narrowWindowScrolls() covers
        // the card that has to shrink.
        QCOMPARE(item("loginCard")->width(), 440.0);
    }

    // An unencrypted address to another computer gets a warning under the
    // field; the sign-in still goes there.
    void addressWarningUnderServerField()
    {
        // init() has already put the scripted server's address into the field, so this also shows
        // that this address draws no warning.
        QVERIFY(!shown(item("addressWarning")));
        typeInto("serverField", QStringLiteral("http://tresor.example"));
        QVERIFY(shown(item("addressWarning")));
        const QString warning = QStringLiteral(
            "Unverschlüsselte Verbindung: Passwort und Dokumente gehen im Klartext über das Netz.");
        QCOMPARE(item("addressWarning")->property("text").toString(), warning);
        QAccessibleInterface *field = QAccessible::queryAccessibleInterface(item("serverField"));
        // The warning must also reach a screen reader that is on the field, so the field's
        // description has to carry the same text as the visible line.
        QCOMPARE(field->text(QAccessible::Description), warning);
        // Same host, other scheme: only the change to https takes the warning away.
        item("serverField")->setProperty("text", QStringLiteral("https://tresor.example"));
        QVERIFY(!shown(item("addressWarning")));
    }

    void startsWithTheDefaultServer()
    {
        // init() has overwritten the field with the scripted server's address, so a second load is
        // needed to see what a new screen starts with.
        load();
        QCOMPARE(item("serverField")->property("text").toString(),
                 QStringLiteral("https://quendix.example"));
    }

    void narrowWindowScrolls()
    {
        window->resize(360, 480);
        // The layout follows the resize later, so the width is polled. In a window of 360 the card
        // gets 336, which leaves 24 pixels for both sides together.
        QVERIFY(QTest::qWaitFor([&] { return item("loginCard")->width() == 360 - 24; }));
        // Climbs from the card over the content item to the scrolling item that has the content
        // height. Another level of nesting around the card would make this find the wrong item.
        QQuickItem *scroller = item("loginCard")->parentItem()->parentItem();
        QVERIFY(scroller->property("contentHeight").toReal() > scroller->height());
    }

    void busyBlocksButtonsAndEnterButNotFields()
    {
        ScriptedServer holding;
        // A request without a queued answer is kept open, which holds the screen in its busy state
        // for as long as the test needs it.
        holding.holdUnscripted();
        item("serverField")->setProperty("text", holding.baseUrl());
        typeInto("passwordField", QStringLiteral("geheim"));
        // typeInto() has left the focus in the password field, so this Enter submits the form from
        // there.
        QTest::keyClick(window, Qt::Key_Return);
        QVERIFY(state->busy());
        // The state is busy before the request has reached the server, so its arrival is awaited
        // separately. Otherwise the count further down could be met for the wrong reason.
        QVERIFY(QTest::qWaitFor([&] { return holding.heldCount() == 1; }, kWait));

        QVERIFY(!item("loginButton")->isEnabled());
        QVERIFY(shown(busyIndicatorOf("loginButton")));
        QVERIFY(!item("qrButton")->isEnabled());
        for (const char *field : {"serverField", "loginField", "passwordField"})
            QVERIFY(item(field)->isEnabled());

        // Typing still reaches the state; Enter and clicks start nothing.
        typeInto("loginField", QStringLiteral("anna"));
        QCOMPARE(state->loginText(), QStringLiteral("anna"));
        item("passwordField")->forceActiveFocus();
        QTest::keyClick(window, Qt::Key_Return);
        click(item("loginButton"));
        click(item("qrButton"));
        // Nothing can be polled for something that must not happen. The fixed pause gives a
        // wrongly started second request time to arrive before the count is taken.
        QTest::qWait(200);
        QCOMPARE(holding.requests().size(), 1);
        QObject *dialog = findByName(window->contentItem(), QStringLiteral("qrDialog"));
        // The dialog may not have been created at all, which counts as not open.
        QVERIFY(!dialog || !dialog->property("visible").toBool());
    }

    void errorShownInBox()
    {
        server->enqueueError(QStringLiteral("E-Mail oder Passwort ist falsch."));
        click(item("loginButton"));
        QVERIFY(settle());
        QVERIFY(shown(item("errorBox")));
        QCOMPARE(item("errorBox")->property("text").toString(),
                 QStringLiteral("E-Mail oder Passwort ist falsch."));
        // The box must announce the message itself, not merely a general name for an error.
        QCOMPARE(accessibleName(item("errorBox")),
                 QStringLiteral("E-Mail oder Passwort ist falsch."));
        QVERIFY(item("loginButton")->isEnabled());
    }

    void twoFactorStep_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("instruction");
        QTest::addColumn<bool>("canResend");
        // An answer without a method means a code sent by e-mail, which can be sent again. With
        // "totp" the code comes from the user's own app, so there is nothing to resend.
        QTest::newRow("email") << QByteArray(R"({"needs_2fa":true,"pending_token":"p"})")
                               << "Gib den Code ein, der dir per E-Mail geschickt wurde." << true;
        QTest::newRow("authenticator")
            << QByteArray(R"({"needs_2fa":true,"pending_token":"p","method":"totp"})")
            << "Gib den 6-stelligen Code aus deiner Authenticator-App ein." << false;
    }

    void twoFactorStep()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, instruction);
        QFETCH(bool, canResend);
        enterTwoFactorStep(answer);

        QCOMPARE(item("subtitle")->property("text").toString(),
                 QStringLiteral("Zwei-Faktor-Bestätigung"));
        QVERIFY(!shown(item("credentialsStep")));
        QCOMPARE(item("instruction")->property("text").toString(), instruction);
        // The code field has to take the focus by itself: the typing below goes to the window
        // without a click into the field first.
        QVERIFY(item("codeField")->hasActiveFocus());
        QCOMPARE(shown(item("resendButton")), canResend);
        QVERIFY(shown(item("backButton")));
        QCOMPARE(accessibleName(item("codeField")), QStringLiteral("Code"));
        QCOMPARE(accessibleName(item("verifyButton")), QStringLiteral("Bestätigen"));
        QCOMPARE(accessibleName(item("backButton")), QStringLiteral("Zurück"));
        QVERIFY(item("verifyButton")->isEnabled());

        // Queued before the typing because Enter sends the code at once.
        server->enqueueError(QStringLiteral("Der Code ist ungültig."));
        typeText(window, QStringLiteral("123"));
        QTest::keyClick(window, Qt::Key_Return);
        QVERIFY(settle());
        QVERIFY(shown(item("errorBox")));

        // The error box survives the way back.
        click(item("backButton"));
        // Checked without waiting, since going back is a local change that asks nothing of the
        // server.
        QVERIFY(shown(item("credentialsStep")));
        QVERIFY(!state->twoFactorStep());
        QCOMPARE(item("errorBox")->property("text").toString(),
                 QStringLiteral("Der Code ist ungültig."));
        QVERIFY(shown(item("errorBox")));
    }

    void twoFactorBusy()
    {
        ScriptedServer holding;
        holding.holdUnscripted();
        // A queued answer goes before holding: the sign-in gets this one and leads to the code
        // step, while the verification after it finds the queue empty and is held.
        holding.enqueueOk(R"({"needs_2fa":true,"pending_token":"p"})");
        item("serverField")->setProperty("text", holding.baseUrl());
        click(item("loginButton"));
        QVERIFY(settle());
        QVERIFY(QTest::qWaitFor([&] { return findItem(window, QStringLiteral("codeField")); }));

        // The code field is still empty here; the button sends the request all the same.
        click(item("verifyButton"));
        QVERIFY(state->busy());
        QVERIFY(!item("verifyButton")->isEnabled());
        QVERIFY(shown(busyIndicatorOf("verifyButton")));
        QVERIFY(!item("resendButton")->isEnabled());
        QVERIFY(!item("backButton")->isEnabled());
        QVERIFY(item("codeField")->isEnabled());
        item("codeField")->forceActiveFocus();
        QTest::keyClick(window, Qt::Key_Return);
        QTest::qWait(200);
        // The two are the sign-in and the held verification. A third would mean that Enter got
        // through while the screen was busy.
        QCOMPARE(holding.requests().size(), 2);
    }

    void qrDialog()
    {
        click(item("qrButton"));
        QObject *dialog = findByName(window->contentItem(), QStringLiteral("qrDialog"));
        QVERIFY(dialog);
        // "opened" turns true only once the opening transition has ended, so the focus and the
        // texts are read from a finished dialog. For closing, the test waits on "visible" instead.
        QVERIFY(QTest::qWaitFor([&] { return dialog->property("opened").toBool(); }, kWait));

        QQuickItem *field = item("qrField");
        QVERIFY(field->hasActiveFocus());
        QCOMPARE(field->property("placeholderText").toString(), QStringLiteral("APP_LOGIN:..."));
        QCOMPARE(accessibleName(field), QStringLiteral("QR-Inhalt einfügen"));
        QCOMPARE(dialog->property("title").toString(), QStringLiteral("QR-Inhalt einfügen"));

        // Enter in the field does not close the dialog.
        typeText(window, QStringLiteral("  APP_LOGIN:qr-1 "));
        QTest::keyClick(window, Qt::Key_Return);
        QTest::qWait(200);
        QVERIFY(dialog->property("opened").toBool());
        QCOMPARE(server->requests().size(), 0);

        // "Abbrechen" answers nothing.
        click(qobject_cast<QQuickItem *>(findByName(dialog, QStringLiteral("cancelButton"))));
        QVERIFY(QTest::qWaitFor([&] { return !dialog->property("visible").toBool(); }, kWait));
        QTest::qWait(100);
        QCOMPARE(server->requests().size(), 0);
        QVERIFY(!state->busy());

        // Opened again, the field is empty; "Anmelden" sends the trimmed text.
        click(item("qrButton"));
        QVERIFY(QTest::qWaitFor([&] { return dialog->property("opened").toBool(); }, kWait));
        QCOMPARE(item("qrField")->property("text").toString(), QString());
        typeText(window, QStringLiteral("  APP_LOGIN:qr-1 "));
        // An error as the answer keeps the sign-in screen in place and gives the test a message to
        // find in the state.
        server->enqueueError(QStringLiteral("Der QR-Code ist abgelaufen."));
        click(qobject_cast<QQuickItem *>(findByName(dialog, QStringLiteral("confirmButton"))));
        QVERIFY(server->waitForRequests(1, kWait));
        QVERIFY(settle());
        // "  APP_LOGIN:qr-1 " has become "qr-1": the spaces around it and the prefix are both
        // removed before the token is sent.
        QCOMPARE(server->requests().first().body,
                 QByteArray(R"({"token":"qr-1","device_name":"Windows-Client"})"));
        QCOMPARE(state->error(), QStringLiteral("Der QR-Code ist abgelaufen."));
    }

    // A picture of the code signs in as its pasted text would: the
    // clipboard's picture with Ctrl+V in the field, or a file chosen in the
    // file dialog. A picture without a code says so in the dialog, which
    // stays open, and sends nothing.
    void qrDialogReadsPictures()
    {
        // Must be set before the dialog is opened. It yields a file dialog inside the window,
        // which the test can find by name and operate. The variable stays set for the rest of the
        // run.
        qputenv("AKTENHORT_FILE_DIALOG", "builtin");
        QClipboard *clipboard = QGuiApplication::clipboard();
        click(item("qrButton"));
        QObject *dialog = findByName(window->contentItem(), QStringLiteral("qrDialog"));
        QVERIFY(QTest::qWaitFor([&] { return dialog->property("opened").toBool(); }, kWait));
        for (const char *name : {"qrPasteButton", "qrChooseButton", "qrPictureHint"})
            QVERIFY(shown(item(name)));
        QCOMPARE(accessibleName(item("qrPasteButton")), QStringLiteral("Bild einfügen"));
        QCOMPARE(accessibleName(item("qrChooseButton")), QStringLiteral("Bild auswählen …"));

        // An even white area is a valid picture in which no code can be found, so it tests the
        // search and not the loading.
        QImage blank(200, 200, QImage::Format_Grayscale8);
        blank.fill(Qt::white);
        clipboard->setImage(blank);
        click(item("qrPasteButton"));
        QVERIFY(QTest::qWaitFor([&] { return shown(item("qrPictureProblem")); }, kWait));
        const QString noCode = QStringLiteral("Auf dem Bild wurde kein QR-Code gefunden.");
        QCOMPARE(item("qrPictureProblem")->property("text").toString(), noCode);
        QCOMPARE(accessibleName(item("qrPictureProblem")), noCode);
        // Takes a picture of the window only when recording is switched on; otherwise the test
        // goes on without it.
        if (const Recorder recorder; recorder.enabled())
            QVERIFY(recorder.save(window, QStringLiteral("07-qr-dialog-no-code")));
        QVERIFY(dialog->property("opened").toBool());
        QCOMPARE(server->requests().size(), 0);

        clipboard->setImage(qrPicture(QStringLiteral(" APP_LOGIN:qr-bild ")));
        // The click on the paste button came before, so the focus is put back into the field,
        // where Ctrl+V has to recognise a picture on the clipboard.
        item("qrField")->forceActiveFocus();
        server->enqueueError(QStringLiteral("Der QR-Code ist abgelaufen."));
        QTest::keyClick(window, Qt::Key_V, Qt::ControlModifier);
        QVERIFY(server->waitForRequests(1, kWait));
        QVERIFY(settle());
        // The code was drawn with spaces around its text, so a picture's content is trimmed and
        // stripped of its prefix just like typed text.
        QCOMPARE(server->requests().first().body,
                 QByteArray(R"({"token":"qr-bild","device_name":"Windows-Client"})"));
        QVERIFY(!dialog->property("opened").toBool());

        // Opened again, the last problem is gone.
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("anmeldung.png"));
        QVERIFY(qrPicture(QStringLiteral("APP_LOGIN:qr-datei")).save(path));
        click(item("qrButton"));
        QVERIFY(QTest::qWaitFor([&] { return dialog->property("opened").toBool(); }, kWait));
        QVERIFY(!shown(item("qrPictureProblem")));
        click(item("qrChooseButton"));
        QObject *files = findByName(window->contentItem(), QStringLiteral("localFileDialog"));
        QVERIFY(files);
        QVERIFY(QTest::qWaitFor([&] { return files->property("opened").toBool(); }, kWait));
        QQuickItem *pathField = item("folderPathField");
        // Emptied first, because the typed text is a full path and must not be appended to a
        // folder already shown there.
        pathField->setProperty("text", QString());
        pathField->forceActiveFocus();
        typeText(window, path);
        QTest::keyClick(window, Qt::Key_Return);
        // Gives the dialog time to take up the entered path before its button is pressed.
        QTest::qWait(300);
        server->enqueueError(QStringLiteral("Der QR-Code ist abgelaufen."));
        click(qobject_cast<QQuickItem *>(findByName(files, QStringLiteral("confirmButton"))));
        // The server has counted since init(): the clipboard picture was the first request and the
        // file is the second, which is why the last body is compared.
        QVERIFY(server->waitForRequests(2, kWait));
        QVERIFY(settle());
        QCOMPARE(server->requests().last().body,
                 QByteArray(R"({"token":"qr-datei","device_name":"Windows-Client"})"));
    }

    void tabOrder()
    {
        item("serverField")->forceActiveFocus();
        // The list ends with the field it started from, so the order must form a closed ring. Any
        // further item that takes the Tab key would shift the names and fail the comparison.
        const QStringList expected = {"loginField", "passwordField", "loginButton", "qrButton",
                                      "serverField"};
        for (const QString &name : expected) {
            QTest::keyClick(window, Qt::Key_Tab);
            QCOMPARE(window->activeFocusItem()->objectName(), name);
        }
    }

    void accessibleNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("accessible");
        QTest::newRow("server") << "serverField"
                                << "Server";
        QTest::newRow("login") << "loginField"
                               << "E-Mail oder Benutzername";
        QTest::newRow("password") << "passwordField"
                                  << "Passwort";
        QTest::newRow("sign in") << "loginButton"
                                 << "Anmelden";
        QTest::newRow("qr") << "qrButton"
                            << "QR-Code-Inhalt einfügen";
        QTest::newRow("title") << "title"
                               << "Aktenhort";
    }

    void accessibleNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, accessible);
        // The name comes from the table as a QString, so the search is made directly and not
        // through item().
        QCOMPARE(accessibleName(findItem(window, name)), accessible);
    }

    // The whole window: the gate leads to the sign-in screen, a sign-in
    // replaces it by the documents screen, a sign-out brings a fresh
    // sign-in screen back as the only screen.
    void navigation()
    {
        // The application brings its own engine and window, so those from init() are dropped
        // first. The new server starts with no requests, and the counts 2 and 3 below rely on
        // that.
        cleanup();
        server = std::make_unique<ScriptedServer>();
        // Local to the test, so it is destroyed before the framework's cleanup() takes the server
        // away.
        AktenhortApp app;
        QVERIFY(app.start());
        QQuickWindow *main = app.window();
        QCOMPARE(main->title(), QStringLiteral("Aktenhort"));
        QVERIFY(QTest::qWaitForWindowExposed(main));
        QObject *navigation = findByName(main->contentItem(), QStringLiteral("navigation"));
        // The gate gives way to the sign-in screen; the navigation takes
        // input again once its transition has ended.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return findItem(main, QStringLiteral("loginScreen")) &&
                       !navigation->property("busy").toBool();
            },
            kWait));
        QVERIFY(!shown(findItem(main, QStringLiteral("startupProgress"))));

        // The added slash tests the tidying of the address: the session's base address is compared
        // further down with the one without it.
        findItem(main, QStringLiteral("serverField"))->setProperty("text", server->baseUrl() + "/");
        server->enqueueOk(R"({"token":"tok-nav"})");
        // The documents screen asks for its listing without being told to, so its answer has to be
        // queued together with the one for the sign-in.
        server->enqueueOk(R"({"ordner":[],"dokumente":[]})");
        click(findItem(main, QStringLiteral("loginButton")));
        // During the transition both screens can exist at once, so the wait covers the arrival of
        // the new one and the removal of the old one.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return findItem(main, QStringLiteral("documentsScreen")) &&
                       !findItem(main, QStringLiteral("loginScreen"));
            },
            kWait));
        // A depth of 1 shows that the screen was replaced and not laid on top, so no way back
        // leads to the sign-in.
        QCOMPARE(navigation->property("depth").toInt(), 1);
        auto *documents = qobject_cast<DocumentsScreenState *>(
            findByName(main->contentItem(), QStringLiteral("documentsState")));
        QVERIFY(documents);
        QVERIFY(documents->session());
        QCOMPARE(documents->session()->baseUrl(), server->baseUrl());
        QCOMPARE(documents->session()->api()->token(),
                 std::optional<QString>(QStringLiteral("tok-nav")));
        QVERIFY(server->waitForRequests(2, kWait));
        QCOMPARE(findItem(main, QStringLiteral("title"))->property("text").toString(),
                 QStringLiteral("Dokumente"));
        QCOMPARE(accessibleName(findItem(main, QStringLiteral("logoutButton"))),
                 QStringLiteral("Abmelden"));

        server->enqueueOk();
        click(findItem(main, QStringLiteral("logoutButton")));
        QVERIFY(QTest::qWaitFor(
            [&] {
                return findItem(main, QStringLiteral("loginScreen")) &&
                       !findItem(main, QStringLiteral("documentsScreen"));
            },
            kWait));
        QCOMPARE(navigation->property("depth").toInt(), 1);
        // The default address and not the one just used: the screen is a new one and takes nothing
        // over from the session that ended.
        QCOMPARE(findItem(main, QStringLiteral("serverField"))->property("text").toString(),
                 QStringLiteral("https://quendix.example"));
        // The server hears of the sign-out after the stored sign-in is gone.
        QVERIFY(server->waitForRequests(3, kWait));
        // The third request after the sign-in and the listing. It is awaited separately because
        // the sign-in screen can appear before the server is told.
        QCOMPARE(server->requests().last().target, QByteArray("/mobile/auth/logout"));
    }

    // A host that loads the window without the application still starts.
    void mainWithoutApplication()
    {
        // Leaves the state pointer null, and nothing sets it again here, so settle() cannot be
        // used in this test.
        cleanup();
        engine = std::make_unique<QQmlApplicationEngine>();
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Aktenhort/qml/Main.qml")));
        QCOMPARE(engine->rootObjects().size(), 1);
        window = qobject_cast<QQuickWindow *>(engine->rootObjects().first());
        QVERIFY(QTest::qWaitFor([&] { return findItem(window, QStringLiteral("loginScreen")); },
                                kWait));
    }

    void maskedPasswordNotExposed()
    {
        typeInto("passwordField", QStringLiteral("geheim"));
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item("passwordField"));
        QVERIFY(iface);
        // Tests for the absence of the typed text and not for a certain value, so any masking
        // characters are accepted.
        QVERIFY(!iface->text(QAccessible::Value).contains(QStringLiteral("geheim")));
    }
};

// Supplies main() with a GUI application and runs the private slots. The generated file is
// included after it because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_MAIN(LoginViewsTest)
#include "test_login_views.moc"
