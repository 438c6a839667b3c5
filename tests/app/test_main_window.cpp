// The whole window over a stored sign-in: closing it while files are still
// being uploaded, uploads that outlive a sign-out, and the keys of the
// picture viewer over the documents screen.

#include "documents_test_util.h"
#include "scripted_server.h"
#include "view_support.h"
#include "ways_back.h"

#include "app/aktenhort_app.h"
#include "app/qml_ui_port.h"
#include "app/session_holder.h"
#include "storage/local_store.h"

#include <QImage>
#include <QPointer>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(AktenhortPlugin)

using namespace aktenhort;
using namespace aktenhort::test;

namespace {

const QByteArray kListing = listingJson({{1, QStringLiteral("Verträge")}}, {});

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir files;
    std::unique_ptr<ScriptedServer> server;
    std::unique_ptr<AktenhortApp> app;
    QQuickWindow *window = nullptr;
    Recorder recorder;

    QObject *object(const char *name) const
    {
        return findByName(window->contentItem(), QString::fromLatin1(name));
    }
    QQuickItem *item(const char *name) const { return qobject_cast<QQuickItem *>(object(name)); }
    DocumentsScreenState *documents() const
    {
        return qobject_cast<DocumentsScreenState *>(object("documentsState"));
    }
    QQuickItem *inDialog(const char *dialog, const char *name) const
    {
        return qobject_cast<QQuickItem *>(findByName(object(dialog), QString::fromLatin1(name)));
    }
    bool opened(const char *dialog) const
    {
        QObject *found = object(dialog);
        return found && found->property("opened").toBool();
    }
    // The navigation's top screen once its transition has ended.
    bool showsScreen(const char *name) const
    {
        QObject *navigation = object("navigation");
        auto *top = navigation->property("currentItem").value<QQuickItem *>();
        return top && top->objectName() == QLatin1String(name) &&
               !navigation->property("busy").toBool();
    }
    int depth() const { return object("navigation")->property("depth").toInt(); }
    // An item of the navigation's top screen.
    QQuickItem *onScreen(const char *name) const
    {
        auto *top = object("navigation")->property("currentItem").value<QQuickItem *>();
        return qobject_cast<QQuickItem *>(findByName(top, QString::fromLatin1(name)));
    }

    // The application, with or without a sign-in stored for the server; its
    // window may not be shown yet.
    void launch(bool signedIn)
    {
        // Under the application's name, which the store's places follow, and
        // before the application starts reading it.
        QCoreApplication::setApplicationName(QStringLiteral("Aktenhort"));
        QCoreApplication::setOrganizationName(QStringLiteral("Aktenhort"));
        if (signedIn)
            awaitTask(LocalStore().saveSession(server->baseUrl(), QStringLiteral("tok-1"),
                                               QStringLiteral("{}")));
        else
            awaitTask(LocalStore().clearSession());
        app = std::make_unique<AktenhortApp>();
        QVERIFY(app->start());
        window = app->window();
    }

    // The window for a stored sign-in on the held server, with its root
    // listing answered.
    void start()
    {
        startHeld();
        if (QTest::currentTestFailed())
            return;
        server->answerOk(0, kListing);
        QVERIFY(QTest::qWaitFor([&] { return showsScreen("documentsScreen"); }, kWait));
        QVERIFY(QTest::qWaitFor([&] { return !documents()->busy(); }, kWait));
    }
    // The same with the root listing still held by the server.
    void startHeld()
    {
        server = std::make_unique<ScriptedServer>();
        server->holdUnscripted();
        launch(true);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QVERIFY(server->waitForRequests(1));
    }

    // Drops n files on the screen and confirms the options: the first is
    // sent (and held by the server), the others wait.
    void upload(int n)
    {
        QList<QUrl> urls;
        for (int i = 0; i < n; ++i) {
            const QString path = files.filePath(QStringLiteral("datei-%1.pdf").arg(i));
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(QByteArray(1000, 'x'));
            urls.append(QUrl::fromLocalFile(path));
        }
        const int before = int(server->requests().size());
        documents()->uploadDropped(urls);
        QVERIFY(QTest::qWaitFor([&] { return opened("uploadOptionsDialog"); }, kWait));
        click(inDialog("uploadOptionsDialog", "confirmButton"));
        QVERIFY(server->waitForRequests(before + 1));
        QCOMPARE(server->requests().at(before).target, QByteArray("/mobile/dokumente"));
        QTRY_COMPARE(app->sessions()->pendingFiles(), n);
    }

    // As the window's close button: true when it closed.
    bool closeWindow() { return window->close(); }

private slots:
    void initTestCase()
    {
        QVERIFY(files.isValid());
        // The tests go on after the window has closed.
        QGuiApplication::setQuitOnLastWindowClosed(false);
    }

    void cleanup()
    {
        app.reset();
        server.reset();
        window = nullptr;
    }

    // Closing while uploads run or wait asks, with "Abbrechen" as the
    // default; only "Beenden" closes, after cancelling the uploads.
    void closeAsksWhileUploading_data()
    {
        QTest::addColumn<int>("files");
        QTest::addColumn<QString>("answer"); // "cancel", "enter" or "quit"
        QTest::addColumn<QString>("question");
        const QString one = QStringLiteral("Es wird noch 1 Datei hochgeladen. Trotzdem beenden?");
        const QString three =
            QStringLiteral("Es werden noch 3 Dateien hochgeladen. Trotzdem beenden?");
        QTest::newRow("one file, Abbrechen") << 1 << "cancel" << one;
        QTest::newRow("three files, Enter") << 3 << "enter" << three;
        QTest::newRow("three files, Beenden") << 3 << "quit" << three;
    }

    void closeAsksWhileUploading()
    {
        QFETCH(int, files);
        QFETCH(QString, answer);
        QFETCH(QString, question);
        start();
        upload(files);
        if (QTest::currentTestFailed())
            return;

        QVERIFY(!closeWindow());
        QVERIFY(QTest::qWaitFor([&] { return opened("confirmDialog"); }, kWait));
        QCOMPARE(object("confirmDialog")->property("text").toString(), question);
        QCOMPARE(inDialog("confirmDialog", "confirmButton")->property("text").toString(),
                 QStringLiteral("Beenden"));
        QVERIFY(inDialog("confirmDialog", "cancelButton")->hasActiveFocus());
        if (recorder.enabled() && files == 1)
            recorder.save(window, QStringLiteral("close-question"));
        // A second close while it asks asks nothing more.
        QVERIFY(!closeWindow());

        if (answer == u"cancel")
            click(inDialog("confirmDialog", "cancelButton"));
        else if (answer == u"enter")
            QTest::keyClick(window, Qt::Key_Return);
        else
            click(inDialog("confirmDialog", "confirmButton"));
        QVERIFY(QTest::qWaitFor([&] { return !opened("confirmDialog"); }, kWait));

        if (answer == u"quit") {
            QVERIFY(QTest::qWaitFor([&] { return !window->isVisible(); }, kWait));
            QCOMPARE(app->sessions()->pendingFiles(), 0);
            for (int i = 2; i < int(server->requests().size()); ++i)
                QVERIFY(server->requests().at(i).target != QByteArray("/mobile/dokumente"));
            return;
        }
        QTest::qWait(300);
        QVERIFY(window->isVisible());
        QCOMPARE(app->sessions()->pendingFiles(), files);
        QVERIFY(!opened("confirmDialog"));
        // The uploads go on: the next file follows the first.
        server->answerOk(1, R"({"id":70})");
        if (files > 1)
            QVERIFY(server->waitForRequests(3));
    }

    // After a sign-out the sign-in screen shows the uploads still running;
    // they finish or are cancelled there, and only then does the sign-out
    // reach the server. Quitting meanwhile cancels them and sends it.
    void uploadsOutliveSignOut_data()
    {
        QTest::addColumn<QString>("then"); // "finish", "cancel" or "quit"
        QTest::newRow("upload finishes") << "finish";
        QTest::newRow("Abbrechen on the sign-in screen") << "cancel";
        QTest::newRow("window closed") << "quit";
    }

    void uploadsOutliveSignOut()
    {
        QFETCH(QString, then);
        start();
        upload(1);
        if (QTest::currentTestFailed())
            return;
        QPointer<SignedInSession> session = documents()->session();

        click(item("logoutButton"));
        QVERIFY(QTest::qWaitFor([&] { return showsScreen("loginScreen"); }, kWait));
        QCOMPARE(depth(), 1);
        QVERIFY(session);
        QVERIFY(shown(onScreen("uploadProgress")));
        QCOMPARE(onScreen("uploadStatus")->property("text").toString(),
                 QStringLiteral("Lade 1 von 1 hoch…"));
        QCOMPARE(accessibleName(onScreen("cancelUploads")), QStringLiteral("Abbrechen"));
        if (recorder.enabled() && then == u"finish")
            recorder.save(window, QStringLiteral("login-uploads-left"));
        QTest::qWait(200);
        QCOMPARE(int(server->requests().size()), 2); // no sign-out while the upload runs

        if (then == u"finish") {
            server->answerOk(1, R"({"id":70})");
        } else if (then == u"cancel") {
            click(onScreen("cancelUploads"));
        } else {
            QVERIFY(!closeWindow());
            QVERIFY(QTest::qWaitFor([&] { return opened("confirmDialog"); }, kWait));
            QCOMPARE(object("confirmDialog")->property("text").toString(),
                     QStringLiteral("Es wird noch 1 Datei hochgeladen. Trotzdem beenden?"));
            click(inDialog("confirmDialog", "confirmButton"));
        }
        QVERIFY(server->waitForRequests(3));
        QCOMPARE(server->requests().at(2).target, QByteArray("/mobile/auth/logout"));
        QVERIFY(QTest::qWaitFor([&] { return !shown(onScreen("uploadProgress")); }, kWait));
        if (then == u"quit") {
            // The server never answers: the window closes all the same.
            QVERIFY(QTest::qWaitFor([&] { return !window->isVisible(); }, kWait));
            return;
        }
        QVERIFY(session);
        server->answerOk(2, "{}");
        QTRY_VERIFY(!session);
        QVERIFY(closeWindow());
    }

    // At start the documents screen waits to be drawn until its listing is
    // in, but a server that keeps the listing gets the screen with its
    // progress indicator after a moment, never a blank window; the screen
    // has the keyboard once shown, and its first card once it is there:
    // Enter opens it as a click would.
    void firstScreenShownWhileItsListingIsHeld()
    {
        startHeld();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(QTest::qWaitFor([&] { return showsScreen("documentsScreen"); }, kWait));
        auto *screen = object("navigation")->property("currentItem").value<QQuickItem *>();
        QVERIFY(QTest::qWaitFor([&] { return screen->isVisible(); }, kWait));
        QVERIFY(shown(onScreen("listProgress")));
        QQuickItem *focused = window->activeFocusItem();
        QVERIFY(focused && (focused == screen || screen->isAncestorOf(focused)));

        server->answerOk(0, kListing);
        QVERIFY(QTest::qWaitFor([&] { return !documents()->busy(); }, kWait));
        QVERIFY(!shown(onScreen("listProgress")));
        QVERIFY(QTest::qWaitFor(
            [&] {
                QQuickItem *card = window->activeFocusItem();
                return card && card->objectName() == u"card";
            },
            kWait));
        QTest::keyClick(window, Qt::Key_Return);
        QVERIFY(server->waitForRequests(2));
        QVERIFY(server->requests().at(1).target.contains("folder_id=1"));
        QVERIFY(closeWindow());
    }

    // The window appears with its first screen whole: the sign-in screen, or
    // the documents screen with its cards once a prompt server has answered;
    // never first as an empty window that the next frame fills.
    void firstFrameShowsTheFirstScreen_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("shown");
        QTest::newRow("stored sign-in") << true << "documentsScreen with a card";
        QTest::newRow("no stored sign-in") << false << "loginScreen";
    }

    void firstFrameShowsTheFirstScreen()
    {
        QFETCH(bool, signedIn);
        QFETCH(QString, shown);
        server = std::make_unique<ScriptedServer>();
        server->enqueueOk(kListing);
        launch(signedIn);
        if (QTest::currentTestFailed())
            return;
        // What the scene holds when the first frame is taken from it.
        QString first;
        connect(
            window, &QQuickWindow::afterAnimating, window,
            [&] {
                if (!first.isNull())
                    return;
                auto *top = object("navigation")->property("currentItem").value<QQuickItem *>();
                first = top && top->isVisible() ? top->objectName() : QStringLiteral("nothing");
                auto *card = qobject_cast<QQuickItem *>(findByName(top, QStringLiteral("card")));
                if (card && card->isVisible())
                    first += QStringLiteral(" with a card");
            },
            Qt::DirectConnection);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY(QTest::qWaitFor([&] { return !first.isNull(); }, kWait));
        QCOMPARE(first, shown);
        QVERIFY(closeWindow());
    }

    // Over the documents screen the picture viewer alone takes the keys: its
    // ways back close it also in a sub-folder, and the screen's own keys do
    // nothing (Ctrl+N opens no dialog over it).
    void viewerTakesTheKeys_data() { addWaysBack(); }

    void viewerTakesTheKeys()
    {
        QFETCH(QString, how);
        const QString picture = files.filePath(QStringLiteral("hof.png"));
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        QVERIFY(image.save(picture));
        start();
        if (QTest::currentTestFailed())
            return;
        documents()->activate(0);
        QVERIFY(server->waitForRequests(2));
        server->answerOk(1, listingJson({}, {}));
        QVERIFY(QTest::qWaitFor([&] { return !documents()->busy(); }, kWait));
        QCOMPARE(documents()->title(), QStringLiteral("Verträge"));

        auto *port = qobject_cast<QmlUiPort *>(documents()->uiPort());
        auto viewer = port->showPicture(picture, QStringLiteral("Hof.png"));
        QVERIFY(QTest::qWaitFor([&] { return showsScreen("imageViewerScreen"); }, kWait));
        for (const auto &[key, modifiers] :
             {std::pair{Qt::Key_N, Qt::ControlModifier}, std::pair{Qt::Key_U, Qt::ControlModifier},
              std::pair{Qt::Key_F5, Qt::NoModifier}, std::pair{Qt::Key_Backspace, Qt::NoModifier}})
            QTest::keyClick(window, key, modifiers);
        QTest::qWait(200);
        QVERIFY(!opened("textDialog"));
        QVERIFY(!opened("uploadChooser"));
        QCOMPARE(int(server->requests().size()), 2);
        QVERIFY(!viewer.isReady());

        goBack(window, how, item("viewerBackButton"), QPoint(200, 300));
        QVERIFY(QTest::qWaitFor([&] { return showsScreen("documentsScreen"); }, kWait));
        QVERIFY(QTest::qWaitFor([&] { return viewer.isReady(); }, kWait));
        QCOMPARE(documents()->title(), QStringLiteral("Verträge"));
        QCOMPARE(int(server->requests().size()), 2);
        // Back on the screen its keys work again.
        QTest::keyClick(window, Qt::Key_Escape);
        QCOMPARE(documents()->title(), QStringLiteral("Dokumente"));
    }
};

QTEST_MAIN(MainWindowTest)
#include "test_main_window.moc"
