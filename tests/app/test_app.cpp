// The program as a desktop starts it: its command line (run as a process,
// without a display), the hand-over of a second start to the running client
// over the session bus, and --server as the sign-in screen's first address.

#include "view_support.h"

#include "app/aktenhort_app.h"
#include "app/single_instance.h"
#include "build_config.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QIcon>
#include <QImage>
#include <QProcess>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(AktenhortPlugin)

using namespace aktenhort;
using namespace aktenhort::test;

namespace {

constexpr int kWait = 15000;

// The program under test, as the test's CTest entry names it.
QString programPath()
{
    const QString path = qEnvironmentVariable("AKTENHORT_BINARY");
    if (path.isEmpty())
        qFatal("AKTENHORT_BINARY is not set: run this test through ctest");
    return path;
}

struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the program and waits for it while this event loop goes on, so that
// it can talk to a client in this process.
Run runProgram(const QStringList &arguments, const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(programPath(), arguments);
    if (!process.waitForStarted(kWait))
        qFatal("the program did not start");
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, kWait)) {
        process.kill();
        process.waitForFinished();
    }
    Run run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

QProcessEnvironment withoutDisplay()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    return environment;
}

} // namespace

class AppTest : public QObject {
    Q_OBJECT

private slots:
    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        const QString version = QStringLiteral("Aktenhort %1\n").arg(build::version);
        const QString hint = QStringLiteral("Mehr dazu: aktenhort --help");

        QTest::newRow("--help") << QStringList{"--help"} << 0 << "--server ADRESSE"
                                << "";
        QTest::newRow("-h") << QStringList{"-h"} << 0 << "Aufruf: aktenhort [OPTIONEN]"
                            << "";
        QTest::newRow("--version") << QStringList{"--version"} << 0 << version << "";
        QTest::newRow("-v") << QStringList{"-v"} << 0 << version << "";
        QTest::newRow("valid server, then version")
            << QStringList{"--server", "https://tresor.example:8443/basis", "--version"} << 0
            << version << "";
        QTest::newRow("--server=, then version")
            << QStringList{"--server=http://127.0.0.1:8765", "--version"} << 0 << version << "";
        QTest::newRow("Qt option, then help")
            << QStringList{"-platform", "offscreen", "-reverse", "--help"} << 0
            << "Aufruf: aktenhort"
            << "";

        QTest::newRow("unknown option") << QStringList{"--bogus"} << 2 << ""
                                        << "aktenhort: Die Option „--bogus“ gibt es nicht.";
        QTest::newRow("unknown short option") << QStringList{"-x"} << 2 << "" << hint;
        QTest::newRow("server without address") << QStringList{"--server"} << 2 << ""
                                                << "Nach --server fehlt die Serveradresse.";
        QTest::newRow("server with empty address") << QStringList{"--server="} << 2 << ""
                                                   << "„“ ist keine Serveradresse.";
        QTest::newRow("server of another scheme")
            << QStringList{"--server", "ftp://tresor.example"} << 2 << ""
            << "„ftp://tresor.example“ ist keine Serveradresse. Gib sie mit http:// oder "
               "https:// an";
        QTest::newRow("server without scheme")
            << QStringList{"--server", "tresor.example"} << 2 << ""
            << "ist keine Serveradresse";
        QTest::newRow("server twice")
            << QStringList{"--server", "https://a.example", "--server", "https://b.example"} << 2
            << ""
            << "Die Option --server ist mehrfach angegeben.";
        QTest::newRow("argument without option")
            << QStringList{"https://tresor.example"} << 2 << ""
            << "Mit dem Argument „https://tresor.example“ kann Aktenhort nichts anfangen.";
        QTest::newRow("Qt option without value") << QStringList{"-platform"} << 2 << ""
                                                 << "Nach -platform fehlt ein Wert.";
        QTest::newRow("mistake before help") << QStringList{"--bogus", "--help"} << 2 << ""
                                             << "„--bogus“";
    }

    // Answered without a display, as in a terminal over SSH.
    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        const Run run = runProgram(arguments, withoutDisplay());
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.out.contains(out), qPrintable(run.out));
        if (err.isEmpty()) {
            QCOMPARE(run.err, QString());
        } else {
            QVERIFY2(run.err.contains(err), qPrintable(run.err));
            QVERIFY2(run.err.contains(QStringLiteral("Mehr dazu: aktenhort --help")),
                     qPrintable(run.err));
        }
    }

    // Qt's warnings stay off the console, but its report of a start that
    // failed (here: no display) stays on it.
    void failedStartIsReported()
    {
        const Run run = runProgram({}, withoutDisplay());
        QVERIFY(run.exitCode != 0);
        QVERIFY2(run.err.contains(QStringLiteral("no Qt platform plugin could be initialized")),
                 qPrintable(run.err));
        QVERIFY2(!run.err.contains(QStringLiteral("qt.qpa")), qPrintable(run.err));
    }

    void secondStartHandsOver_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("notice");
        QTest::newRow("plain") << QStringList() << QString();
        QTest::newRow("with --server")
            << QStringList{"--server", "https://anderer.example"}
            << "aktenhort: Aktenhort läuft bereits; sein Fenster kommt nach vorn, --server "
               "https://anderer.example bleibt unbeachtet.\n";
    }

    // This process is the running client; the program started again hands
    // its activation token over, the window comes to the front, and the
    // second start ends without a window of its own.
    void secondStartHandsOver()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, notice);
        app::SingleInstance running(QString::fromUtf8(build::appId));
        QCOMPARE(running.claim(), app::SingleInstance::Claim::First);
        AktenhortApp client;
        QVERIFY(client.start());
        QQuickWindow *window = client.window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVariantMap handedOver;
        connect(&running, &app::SingleInstance::activated, window,
                [&](const QVariantMap &platformData) {
                    handedOver = platformData;
                    client.bringToFront(platformData);
                });

        // Another window has the focus.
        QQuickWindow other;
        other.resize(200, 200);
        other.show();
        other.requestActivate();
        QVERIFY(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == &other; }, kWait));

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_ACTIVATION_TOKEN"), QStringLiteral("token-7"));
        const Run second = runProgram(arguments, environment);
        QCOMPARE(second.exitCode, 0);
        // Qt may add notes of its own (a missing XDG_RUNTIME_DIR, say).
        if (notice.isEmpty())
            QVERIFY2(!second.err.contains(QStringLiteral("aktenhort:")), qPrintable(second.err));
        else
            QVERIFY2(second.err.contains(notice), qPrintable(second.err));
        QCOMPARE(handedOver.value(QStringLiteral("activation-token")).toString(),
                 QStringLiteral("token-7"));
        QVERIFY(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == window; }, kWait));
        // The running client keeps the address it started with.
        QVERIFY(QTest::qWaitFor([&] { return findItem(window, QStringLiteral("serverField")); },
                                kWait));
        QCOMPARE(findItem(window, QStringLiteral("serverField"))->property("text").toString(),
                 QString::fromUtf8(build::defaultServerUrl));
    }

    // The program itself as the running client: it owns the name once its
    // window is up and answers a later start.
    void programAnswersLaterStart()
    {
        const QString name = QString::fromUtf8(build::appId);
        QDBusServiceWatcher watcher(name, QDBusConnection::sessionBus(),
                                    QDBusServiceWatcher::WatchForRegistration);
        QSignalSpy registered(&watcher, &QDBusServiceWatcher::serviceRegistered);
        QProcess first;
        first.start(programPath(), {});
        QVERIFY(first.waitForStarted(kWait));
        QVERIFY(registered.wait(kWait));

        const Run second = runProgram({}, QProcessEnvironment::systemEnvironment());
        QCOMPARE(second.exitCode, 0);
        QVERIFY2(!second.err.contains(QStringLiteral("aktenhort:")), qPrintable(second.err));
        QCOMPARE(first.state(), QProcess::Running);
        first.terminate();
        QVERIFY(first.waitForFinished(kWait));
    }

    // Docks and task bars find the desktop entry by this name and show the
    // icon; the about dialog takes the icon from the QML module.
    void windowNamesItsDesktopEntryAndIcon()
    {
        AktenhortApp client;
        QCOMPARE(QGuiApplication::desktopFileName(), QString::fromUtf8(build::appId));
        // Set once the first frame is out.
        QVERIFY(client.start());
        QTRY_VERIFY(!QGuiApplication::windowIcon().isNull());
        const QIcon icon = QGuiApplication::windowIcon();
        for (int size : {16, 32, 48, 256})
            QCOMPARE(icon.pixmap(size).size(), QSize(size, size));
        // In QML: "qrc:/qt/qml/Aktenhort/icons/aktenhort-256.png".
        QImage image(QStringLiteral(":/qt/qml/Aktenhort/icons/aktenhort-256.png"));
        QCOMPARE(image.size(), QSize(256, 256));
        // The teal of the theme's seed fills the corner of the tile.
        QCOMPARE(image.pixelColor(20, 128), QColor(QStringLiteral("#009688")));
    }

    // --server: the sign-in screen starts with that address.
    void serverOptionIsTheStartAddress()
    {
        AktenhortApp client;
        client.setStartAddress(QStringLiteral("http://127.0.0.1:8765"));
        QVERIFY(client.start());
        QQuickWindow *window = client.window();
        QVERIFY(QTest::qWaitFor([&] { return findItem(window, QStringLiteral("serverField")); },
                                kWait));
        QCOMPARE(findItem(window, QStringLiteral("serverField"))->property("text").toString(),
                 QStringLiteral("http://127.0.0.1:8765"));
    }
};

QTEST_MAIN(AppTest)
#include "test_app.moc"
