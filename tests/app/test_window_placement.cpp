// The window comes back where and as large as it was left, as far as the
// screens allow; a stored value that makes no sense is ignored.

#include "store_test_util.h"

#include "app/window_placement.h"
#include "storage/view_preferences.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <memory>

using namespace aktenhort;
using namespace aktenhort::app;
using namespace aktenhort::test;

namespace {

// A window as the program opens it: 960 × 720, at least 360 × 480, shown.
std::unique_ptr<QWindow> shownWindow()
{
    // The minimum size is set before the window is resized and shown, so the placement under test
    // finds it in force. It is the same 360 × 480 that the fitted rows use.
    auto window = std::make_unique<QWindow>();
    window->setMinimumSize(QSize(360, 480));
    window->resize(960, 720);
    window->show();
    // A window that is not exposed in time only gives a warning. The caller still gets it and the
    // test goes on.
    if (!QTest::qWaitForWindowExposed(window.get()))
        qWarning("window not exposed");
    return window;
}

} // namespace

// The fitted and parse tests work on plain values through static functions, without a window. The
// other two drive a real window against a store made by freshOptions().
class WindowPlacementTest : public QObject {
    Q_OBJECT

private slots:
    void fitted_data()
    {
        QTest::addColumn<QRect>("stored");
        QTest::addColumn<QRect>("expected");
        // Two screens side by side; the window's minimum is 360 × 480.
        QTest::newRow("on the first screen")
            << QRect(100, 80, 800, 600) << QRect(100, 80, 800, 600);
        QTest::newRow("on the second screen")
            << QRect(1400, 50, 500, 500) << QRect(1400, 50, 500, 500);
        // 1700 + 400 = 2100 lies beyond the second screen's right edge at 1280 + 640 = 1920. The
        // window moves left to 1920 - 400 = 1520 and keeps its size.
        QTest::newRow("hanging over the right edge")
            << QRect(1700, 100, 400, 500) << QRect(1520, 100, 400, 500);
        QTest::newRow("above the top") << QRect(100, -200, 800, 600) << QRect(100, 0, 800, 600);
        // No screen holds this place, so the window is centred on the first one: (1280 - 800) / 2
        // = 240 and (880 - 600) / 2 = 140.
        QTest::newRow("on a screen that is gone")
            << QRect(5000, 3000, 800, 600) << QRect(240, 140, 800, 600);
        QTest::newRow("larger than its screen")
            << QRect(0, 0, 3000, 2000) << QRect(0, 0, 1280, 880);
        // Each side is raised to the minimum. The position can stay, since 200 + 360 and 200 + 480
        // still lie within 1280 × 880.
        QTest::newRow("smaller than allowed")
            << QRect(200, 200, 100, 100) << QRect(200, 200, 360, 480);
    }

    void fitted()
    {
        QFETCH(QRect, stored);
        QFETCH(QRect, expected);
        // The screens differ in width and height, so a wrong choice of screen shows in the result.
        const QList<QRect> screens{QRect(0, 0, 1280, 880), QRect(1280, 0, 640, 1000)};
        QCOMPARE(WindowPlacement::fitted(stored, screens, QSize(360, 480)), expected);
    }

    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("normal") << "10,20,800,600,0" << true;
        // A negative position is valid, because a screen may lie left of or above the primary one.
        QTest::newRow("maximised") << "-5,0,800,600,1" << true;
        QTest::newRow("no size") << "10,20,0,600,0" << false;
        QTest::newRow("too few") << "10,20,800,600" << false;
        QTest::newRow("words") << "links,oben,800,600,0" << false;
        QTest::newRow("flag") << "10,20,800,600,ja" << false;
    }

    void parse()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        const auto placement = WindowPlacement::parse(text);
        QCOMPARE(placement.has_value(), valid);
        // Writing the parsed value out again must give the same text, which ties format and parse
        // to one form.
        if (valid)
            QCOMPARE(WindowPlacement::format(*placement), text);
    }

    // A window left somewhere comes back there in the next run; until the
    // stored place is applied nothing is stored over it.
    void roundTrip()
    {
        const LocalStoreOptions options = freshOptions();
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        const QRect left(available.topLeft() + QPoint(40, 60), QSize(700, 500));
        {
            // The inner block ends the first run. Its window and placement are gone before the
            // second pair opens the same store.
            const auto window = shownWindow();
            WindowPlacement placement(window.get(), options);
            QSignalSpy saved(&placement, &WindowPlacement::saved);
            // This size differs from the one expected at the end, so a save made too early could
            // not pass for the right one.
            window->setGeometry(QRect(left.topLeft(), QSize(500, 500)));
            QTest::qWait(700);
            QCOMPARE(saved.size(), 0);
            awaitTask(placement.restore());
            window->setGeometry(left);
            // wait() counts only a signal that arrives after it is called, so the save has to come
            // from the event loop and not from within setGeometry.
            QVERIFY(saved.wait(5000));
        }
        const auto window = shownWindow();
        WindowPlacement placement(window.get(), options);
        awaitTask(placement.restore());
        // The window system may apply a new geometry later, hence the repeated comparison.
        QTRY_COMPARE(window->geometry(), left);
    }

    void maximisedComesBack()
    {
        const LocalStoreOptions options = freshOptions();
        // Writing the text directly pins the key and the form that a placement reads. The last
        // field, 1, stands for maximised.
        awaitTask(ViewPreferences(options).write(QStringLiteral("window_geometry"),
                                                 QStringLiteral("30,40,640,520,1")));
        const auto window = shownWindow();
        WindowPlacement placement(window.get(), options);
        awaitTask(placement.restore());
        QVERIFY(window->windowStates() & Qt::WindowMaximized);
    }
};

QTEST_MAIN(WindowPlacementTest)
#include "test_window_placement.moc"
