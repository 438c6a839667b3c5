// The end of a job as the front shows it: a notice, and a desktop
// notification (over a fake notification service on the test's session
// bus) while no window of the program is active, with the summary as plain
// text; a summary with failures offers "Details", the list of failed files
// with "Erneut versuchen".

#include "view_support.h"

#include "app/desktop_notifications.h"
#include "app/qml_ui_port.h"
#include "look/accessibility.h"
#include "look/fonts.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>
#include <optional>

// Pulls in the QML module's plugin when it is linked statically. Nothing else here refers to it by
// symbol, so without this line the linker may drop it and "import Aktenhort" in kHost would fail.
Q_IMPORT_QML_PLUGIN(AktenhortPlugin)

using namespace aktenhort;
using namespace aktenhort::app;
using namespace aktenhort::test;

namespace {

// Upper limit in milliseconds for QTest::qWaitFor and spy waits. They return as soon as their
// condition holds, so the generous value costs time only when a check fails.
constexpr int kWait = 15000;
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

// What a desktop's notification service does with our calls, recorded.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // One recorded Notify call. Notify fills it by position, so the order of the members has to
    // match the braces there.
    struct Shown {
        QString app;
        QString icon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
    };
    // What GetCapabilities answers. The tests fill it before they create the sender, so it does
    // not matter when the sender asks.
    QStringList capabilities;
    QList<Shown> shown;

public slots:
    QStringList GetCapabilities() { return capabilities; }
    // QtDBus picks the slot by name and argument types, here susssasa{sv}i. Changing a parameter
    // type would make calls miss the slot, so the replaced id and the timeout stay in the list,
    // unnamed and unrecorded.
    uint Notify(const QString &app, uint, const QString &icon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int)
    {
        shown.append({app, icon, summary, body, actions, hints});
        // The call is appended first, so the first notification gets id 101, the second 102.
        // clickActivates() relies on 101.
        return uint(100 + shown.size());
    }
    // Exists so that a close request gets a normal empty reply instead of an unknown-method error.
    void CloseNotification(uint) {}
};

// The fake on a connection of its own, so our calls really cross the bus.
class FakeService {
public:
    FakeService()
        : bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                            QStringLiteral("fake-notifications")))
    {
        // The object is registered before the name, so a caller that finds the service on the bus
        // also finds the object behind it.
        bus.registerObject(kPath, &fake, QDBusConnection::ExportAllSlots);
        bus.interface()->registerService(kService, QDBusConnectionInterface::ReplaceExistingService,
                                         QDBusConnectionInterface::DontAllowReplacement);
    }
    ~FakeService()
    {
        // Frees the name and the connection for the next test. connectToBus() hands back an
        // existing connection of the same name, so without the disconnect a later FakeService
        // would not start on a new one.
        bus.unregisterObject(kPath);
        bus.unregisterService(kService);
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-notifications"));
    }
    // Broadcasts a signal as the service would; kService serves as the interface name too. The
    // D-Bus signature comes from the types in the list, which is why callers write uint(101) and
    // not a plain int.
    void emitSignal(const QString &name, const QVariantList &arguments)
    {
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kService, name);
        signal.setArguments(arguments);
        bus.send(signal);
    }

    // Lives in the test's thread, so calls from the bus reach it only while the event loop runs.
    // Tests therefore wait with qWaitFor before they read what was recorded.
    FakeNotifications fake;
    QDBusConnection bus;
};

// The port is created in QML here and load() finds it by its objectName. JobSummaries gets the
// DialogHost as the place for its notices, so both parts must stand in the same window.
const QByteArray kHost = R"(
import QtQuick
import Aktenhort
Window {
    width: 800
    height: 600
    visible: true
    color: Theme.surface
    QmlUiPort { id: port; objectName: "port" }
    DialogHost {
        id: noticeHost
        port: port
    }
    JobSummaries {
        port: port
        notices: noticeHost
    }
}
)";

// Puts the awaited answer where a test can poll it: *choice stays empty while the summary waits
// and is set when the coroutine ends. The pointer must stay valid until then. The summary is taken
// by value, so the coroutine owns its copy.
QCoro::Task<> summarize(UiPort *port, JobSummary summary, std::optional<SummaryChoice> *choice)
{
    auto show = port->showSummary(std::move(summary));
    *choice = co_await show;
}

// The non-empty list of failures is what makes the notice offer "Details". The texts are compared
// again in details(): the second with the notice, the list entry with the row in the dialog.
const JobSummary kFailed{QStringLiteral("Hochladen beendet"),
                         QStringLiteral("1 hochgeladen, 1 fehlgeschlagen (gross.bin)"),
                         {QStringLiteral("gross.bin: Ungueltige Antwort vom Server (413).")}};

} // namespace

class JobSummariesTest : public QObject {
    Q_OBJECT

private:
    // Owns the window and, through it, the port. The two raw pointers below are valid only from
    // load() until cleanup().
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;
    QmlUiPort *port = nullptr;

    // Called by the tests that need a window, not by an init() for all, because
    // desktopOnlyWhileInactive() has to do its first half before any window exists.
    void load()
    {
        engine = std::make_unique<QQmlApplicationEngine>();
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine->loadData(kHost, QUrl(QStringLiteral("qrc:/qt/qml/Aktenhort/test/Host.qml")));
        QCOMPARE(engine->rootObjects().size(), 1);
        window = qobject_cast<QQuickWindow *>(engine->rootObjects().first());
        port = qobject_cast<QmlUiPort *>(findByName(window, QStringLiteral("port")));
        QVERIFY(port);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // Key events need an active window, and so does the half of desktopOnlyWhileInactive()
        // that expects no desktop notification.
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
    }
    QQuickItem *item(const char *name) { return findItem(window, QString::fromLatin1(name)); }

private slots:
    void initTestCase()
    {
        // The style has to be chosen before any QML that uses Qt Quick Controls is loaded; later
        // calls have no effect.
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        look::installFonts();
        look::installAccessibility();
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "the tests need a session bus");
    }

    // Runs after every data row, also after tests that never called load(), where resetting the
    // empty pointer does nothing.
    void cleanup()
    {
        engine.reset();
        window = nullptr;
        port = nullptr;
    }

    // The texts reach the desktop as they are: escaped where the service
    // reads markup in the body, untouched where it does not.
    void plainText_data()
    {
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("actions");
        const QString text = QStringLiteral("1 hochgeladen, 1 fehlgeschlagen (<b>A&B</b>.pdf)");
        QTest::newRow("plain service") << QStringList{"body"} << text << QStringList{};
        // Each special character is escaped exactly once: "<b>" becomes "&lt;b&gt;" and "A&B"
        // becomes "A&amp;B". Actions are a flat list of key and label pairs, so "default" is the
        // key and "Anzeigen" its label. The plain service lacks "actions" and gets none.
        QTest::newRow("markup service")
            << QStringList{"body", "body-markup", "actions"}
            << "1 hochgeladen, 1 fehlgeschlagen (&lt;b&gt;A&amp;B&lt;/b&gt;.pdf)"
            << QStringList{"default", "Anzeigen"};
    }

    void plainText()
    {
        QFETCH(QStringList, capabilities);
        QFETCH(QString, body);
        QFETCH(QStringList, actions);
        FakeService service;
        service.fake.capabilities = capabilities;
        DesktopNotifications notifications;
        notifications.send(QStringLiteral("Hochladen <i>beendet</i>"),
                           QStringLiteral("1 hochgeladen, 1 fehlgeschlagen (<b>A&B</b>.pdf)"),
                           true);
        QVERIFY(QTest::qWaitFor([&] { return service.fake.shown.size() == 1; }, kWait));
        const FakeNotifications::Shown shown = service.fake.shown.first();
        QCOMPARE(shown.app, QStringLiteral("Aktenhort"));
        // The summary keeps its tags in both rows, even with "body-markup", since that capability
        // concerns the body alone.
        QCOMPARE(shown.summary, QStringLiteral("Hochladen <i>beendet</i>"));
        QCOMPARE(shown.body, body);
        QCOMPARE(shown.actions, actions);
        QCOMPARE(shown.hints.value(QStringLiteral("category")).toString(),
                 QStringLiteral("transfer.error"));
        QVERIFY(!shown.hints.value(QStringLiteral("desktop-entry")).toString().isEmpty());
    }

    // A click on our notification wants the window; one on another's does not.
    void clickActivates()
    {
        FakeService service;
        service.fake.capabilities = {QStringLiteral("body"), QStringLiteral("actions")};
        DesktopNotifications notifications;
        QSignalSpy activated(&notifications, &DesktopNotifications::activated);
        notifications.send(QStringLiteral("Archiv-Import beendet"),
                           QStringLiteral("Archiv: 2 importiert."));
        QVERIFY(QTest::qWaitFor([&] { return service.fake.shown.size() == 1; }, kWait));
        // The fake records the call before its reply is back at the sender. Until the reply brings
        // 101, the sender cannot tell which notification is its own.
        QTest::qWait(200); // the id comes back with the reply
        // The foreign id goes first. Messages from one sender arrive in order, so once 101 has
        // activated, 999 has been handled as well, and a wrong reaction to it would make the count
        // 2.
        service.emitSignal(QStringLiteral("ActionInvoked"), {uint(999), QStringLiteral("default")});
        service.emitSignal(QStringLiteral("ActionInvoked"), {uint(101), QStringLiteral("default")});
        QVERIFY(activated.wait(kWait));
        QTest::qWait(100);
        QCOMPARE(activated.size(), 1);
    }

    // Only a window that is not active sends the summary to the desktop; the
    // notice is shown either way.
    void desktopOnlyWhileInactive()
    {
        FakeService service;
        service.fake.capabilities = {QStringLiteral("body")};
        {
            // A port without an engine or window, so nothing of the program can be active.
            QmlUiPort alone;
            QSignalSpy notices(&alone, &QmlUiPort::noticeRequested);
            std::optional<SummaryChoice> choice;
            auto task = summarize(
                &alone, {QStringLiteral("Hochladen beendet"), QStringLiteral("2 hochgeladen"), {}},
                &choice);
            // Checked without running the event loop in between: a summary without failures has
            // nothing to ask and is answered at once.
            QCOMPARE(choice, std::optional(SummaryChoice::Dismissed));
            QCOMPARE(notices.size(), 1);
            QVERIFY(QTest::qWaitFor([&] { return service.fake.shown.size() == 1; }, kWait));
            QCOMPARE(service.fake.shown.first().body, QStringLiteral("2 hochgeladen"));
            QCOMPARE(service.fake.shown.first().summary, QStringLiteral("Hochladen beendet"));
        }
        load();
        QSignalSpy notices(port, &QmlUiPort::noticeRequested);
        std::optional<SummaryChoice> choice;
        auto task = summarize(
            port, {QStringLiteral("Hochladen beendet"), QStringLiteral("1 hochgeladen"), {}},
            &choice);
        QCOMPARE(notices.size(), 1);
        // That nothing arrives cannot be waited for, so the test allows half a second. The count
        // must stay at the 1 left from the first half.
        QTest::qWait(500);
        QCOMPARE(service.fake.shown.size(), 1);
    }

    // "Details" lists each failed file with its reason; "Erneut versuchen"
    // answers Retry, closing the list answers Dismissed, and so does a
    // notice that takes the summary's place.
    void details_data()
    {
        QTest::addColumn<QString>("way");
        // The enum travels as an int; details() casts the answer the same way before comparing.
        QTest::addColumn<int>("choice");
        QTest::newRow("retry by click") << "retry" << int(SummaryChoice::Retry);
        QTest::newRow("retry by keyboard") << "retry-key" << int(SummaryChoice::Retry);
        QTest::newRow("closed") << "close" << int(SummaryChoice::Dismissed);
        QTest::newRow("replaced") << "replaced" << int(SummaryChoice::Dismissed);
    }

    void details()
    {
        QFETCH(QString, way);
        QFETCH(int, choice);
        load();
        std::optional<SummaryChoice> answer;
        auto task = summarize(port, kFailed, &answer);
        QObject *bar = findByName(window, QStringLiteral("snackbar"));
        QVERIFY(bar);
        QVERIFY(QTest::qWaitFor([&] { return bar->property("opened").toBool(); }, kWait));
        QCOMPARE(bar->property("text").toString(), kFailed.text);
        QQuickItem *action = item("snackbarAction");
        QVERIFY(shown(action));
        QCOMPARE(accessibleName(action), QStringLiteral("Details"));
        if (const Recorder recorder; recorder.enabled() && way == u"retry")
            QVERIFY(recorder.save(window, QStringLiteral("summary-with-details")));

        if (way == u"replaced") {
            // A notice that takes the place of the summary must end the waiting coroutine, or the
            // job behind it would never get an answer. The "Details" button has to go with it.
            port->showNotice(QStringLiteral("Ordner angelegt."));
            QVERIFY(QTest::qWaitFor([&] { return answer.has_value(); }, kWait));
            QCOMPARE(int(*answer), choice);
            QVERIFY(!shown(item("snackbarAction")));
            return;
        }
        if (way == u"retry-key") {
            // Focuses the button as tabbing to it would, so that Space presses it.
            action->forceActiveFocus(Qt::TabFocusReason);
            QTest::keyClick(window, Qt::Key_Space);
        } else {
            click(action);
        }
        QObject *dialog = findByName(window, QStringLiteral("uploadFailuresDialog"));
        QVERIFY(dialog);
        QVERIFY(QTest::qWaitFor([&] { return dialog->property("opened").toBool(); }, kWait));
        QCOMPARE(dialog->property("title").toString(), QStringLiteral("Nicht hochgeladen"));
        QQuickItem *list = item("failureList");
        QCOMPARE(list->property("count").toInt(), 1);
        // The focus must start in the list: the "retry-key" way below counts its two Tabs from
        // here to the button that retries.
        QVERIFY(list->hasActiveFocus());
        QQuickItem *line = qobject_cast<QQuickItem *>(
            list->property("contentItem").value<QQuickItem *>()->childItems().value(0));
        QVERIFY(line);
        QCOMPARE(accessibleName(line), kFailed.failures.first());
        // Opening the list is not an answer yet; the coroutine goes on waiting until the dialog is
        // left.
        QVERIFY(!answer);
        if (const Recorder recorder; recorder.enabled())
            QVERIFY(recorder.save(window, QStringLiteral("upload-failures")));

        if (way == u"retry")
            click(qobject_cast<QQuickItem *>(findByName(dialog, QStringLiteral("confirmButton"))));
        else if (way == u"retry-key")
            for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Return})
                QTest::keyClick(window, key);
        else
            QTest::keyClick(window, Qt::Key_Escape);
        QVERIFY(QTest::qWaitFor([&] { return answer.has_value(); }, kWait));
        QCOMPARE(int(*answer), choice);
    }
};

// The include below is needed because the Q_OBJECT classes are declared in this .cpp file, so
// their generated code has to be compiled with it.
QTEST_MAIN(JobSummariesTest)
#include "test_job_summaries.moc"
