// The picture viewer in a real window: fitting, zoom limits, panning, the
// ways to leave it, and what it says about files it cannot show.

#include "view_support.h"
#include "ways_back.h"

#include "look/accessibility.h"
#include "look/fonts.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

// A static QML plugin is linked in only if something refers to it. This reference lets the `import
// Aktenhort` in kHost resolve.
Q_IMPORT_QML_PLUGIN(AktenhortPlugin)

using namespace aktenhort;
using namespace aktenhort::test;

namespace {

// Upper limit in milliseconds for image loads. The waits poll and return as soon as their
// condition holds, so a generous value costs time only when a test fails.
constexpr int kWait = 15000;

// The window size is part of the expected values: 800 × 600 less the title bar gives the 800 × 536
// area that the positions below are worked out from.
const QByteArray kHost = R"(
import QtQuick
import Aktenhort
Window {
    width: 800
    height: 600
    visible: true
    ImageViewerScreen { anchors.fill: parent }
}
)";

// A landscape with a sun and a caption, so that renders show what moved.
QImage scene(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor(0x4f, 0x8f, 0xd8));
    sky.setColorAt(1, QColor(0xcf, 0xe6, 0xf7));
    // A new QImage has undefined pixels, so this fill has to cover the whole rectangle before
    // anything else is drawn.
    painter.fillRect(image.rect(), sky);
    painter.setBrush(QColor(0xff, 0xd5, 0x40));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(width * 0.8, height * 0.22), height * 0.1, height * 0.1);
    painter.setBrush(QColor(0x3e, 0x8e, 0x41));
    painter.drawRect(0, height * 2 / 3, width, height / 3);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    // The floor keeps the caption legible in small scenes: a height of 100 would give 8 px and
    // gets 12, while 1000 gives 83.
    font.setPixelSize(qMax(12, height / 12));
    painter.setFont(font);
    painter.drawText(image.rect().adjusted(0, 0, 0, -height / 12),
                     Qt::AlignHCenter | Qt::AlignBottom, QStringLiteral("Hof Lindenstraße 12"));
    return image;
}

} // namespace

// initTestCase() writes the sample files once and the tests only read them. init() then builds a
// fresh engine, window and viewer for each test, so zoom, position and error state never carry
// over. A test sets properties on the viewer, sends input to the window and reads the result back
// from items found by name.
class ImageViewerTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_files;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    // Both pointers refer to objects that belong to m_engine. They are valid only from init() to
    // cleanup().
    QQuickWindow *m_window = nullptr;
    QQuickItem *m_viewer = nullptr;

    QString file(const char *name) const { return m_files.filePath(QString::fromLatin1(name)); }
    QQuickItem *item(const char *name) const
    {
        return findItem(m_window, QString::fromLatin1(name));
    }
    qreal zoom() const { return m_viewer->property("zoom").toReal(); }

    void show(const QString &path, const QString &title = QStringLiteral("Hof.png"))
    {
        // The title goes first, so it is already the new one when the changed path starts a load.
        m_viewer->setProperty("title", title);
        m_viewer->setProperty("filePath", path);
    }
    bool showAndWait(const QString &path)
    {
        show(path);
        // Returns at once if the status is already 1, so it is meant for the first picture in a
        // viewer. With a picture already showing, the old status could pass for the new one;
        // screenshot() therefore waits on other properties for its later pictures.
        return QTest::qWaitFor([&] { return item("picture")->property("status").toInt() == 1; },
                               kWait);
    }
    void wheel(QPoint at, int notches)
    {
        // Qt counts 120 units of angle delta per wheel notch. All notches travel in a single
        // event, so the viewer has to scale by the size of the delta and not by the number of
        // events.
        QWheelEvent event(at, m_window->mapToGlobal(at), {}, QPoint(0, 120 * notches), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // sendEvent() delivers synchronously, which is why callers can compare the zoom straight
        // afterwards without waiting.
        QGuiApplication::sendEvent(m_window, &event);
    }
    QPoint areaPoint(qreal x, qreal y) const
    {
        // Input events need window coordinates. The area starts below the title bar, so its centre
        // (400, 268) becomes (400, 332) in the window.
        return item("viewerArea")->mapToScene(QPointF(x, y)).toPoint();
    }

private slots:
    void initTestCase()
    {
        // The style has to be chosen before any QML that uses Qt Quick Controls is loaded; later
        // calls have no effect.
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        look::installFonts();
        look::installAccessibility();
        QVERIFY(m_files.isValid());
        QVERIFY(scene(1600, 1000).save(file("large.png")));
        QVERIFY(scene(200, 100).save(file("small.png")));
        QFile text(file("notiz.png"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("Dies ist kein Bild, nur ein Text mit der Endung .png\n");
        // Closing flushes the buffered text, so that the viewer finds the content on disk.
        text.close();
        QFile empty(file("leer.png"));
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        // A real PNG cut off in the middle of its picture data.
        QFile whole(file("large.png"));
        QVERIFY(whole.open(QIODevice::ReadOnly));
        QFile cut(file("abgebrochen.png"));
        QVERIFY(cut.open(QIODevice::WriteOnly));
        cut.write(whole.read(whole.size() / 2));
        cut.close();
        // A directory with a picture's suffix exists but cannot be read as a file, which sets it
        // apart from a missing path.
        QVERIFY(QDir(m_files.path()).mkdir(QStringLiteral("ordner.png")));
        // In a URL "#" starts the fragment and "%" an escape, so this file loads only if its path
        // is encoded on the way to the picture.
        QVERIFY(scene(300, 200).save(file("#1 Hof 100%.png")));
    }

    void init()
    {
        m_engine = std::make_unique<QQmlApplicationEngine>();
        m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        m_engine->loadData(kHost, QUrl(QStringLiteral("qrc:/qt/qml/Aktenhort/test/Host.qml")));
        QCOMPARE(m_engine->rootObjects().size(), 1);
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().first());
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        m_window->requestActivate();
        // Key clicks reach items and shortcuts by way of the active window's focus, so the
        // keyboard tests depend on this wait.
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        m_viewer = item("imageViewerScreen");
        QVERIFY(m_viewer);
    }

    void cleanup()
    {
        // Destroying the engine also destroys the window and viewer it loaded, hence the two
        // pointers are cleared right after.
        m_engine.reset();
        m_window = nullptr;
        m_viewer = nullptr;
    }

    // The area below the 64 px title bar is 800 × 536.
    void fitsAndCentres_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRectF>("shown");
        // 1600 × 1000 is scaled by min(800/1600, 536/1000) = 0.5 to 800 × 500, which leaves (536 −
        // 500) / 2 = 18 above. The smaller pictures are only centred: for 200 × 100, x is (800 −
        // 200) / 2 = 300 and y is (536 − 100) / 2 = 218.
        QTest::newRow("larger than the page: fitted") << "large.png" << QRectF(0, 18, 800, 500);
        QTest::newRow("smaller: its own size") << "small.png" << QRectF(300, 218, 200, 100);
        QTest::newRow("\"#\" and \"%\" in the name")
            << "#1 Hof 100%.png" << QRectF(250, 168, 300, 200);
    }

    void fitsAndCentres()
    {
        QFETCH(QString, name);
        QFETCH(QRectF, shown);
        show(m_files.filePath(name));
        // Nothing has run the event loop since show(), so loading must turn true as part of
        // setting the path, not some time later.
        QVERIFY(m_viewer->property("loading").toBool());
        QVERIFY(item("viewerProgress")->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!m_viewer->property("loading").toBool(), kWait);
        QVERIFY(!m_viewer->property("failed").toBool());
        QVERIFY(!item("viewerProgress")->isVisible());
        QVERIFY(!item("viewerError")->isVisible());
        QQuickItem *picture = item("picture");
        QCOMPARE(QRectF(picture->x(), picture->y(), picture->width(), picture->height()), shown);
        // Zoom is relative to the first size shown, not to the file's pixels: the large picture is
        // at half its pixel size here and still reports 1.
        QCOMPARE(zoom(), 1.0);
    }

    void zoomStaysBetweenHalfAndFourTimes()
    {
        QVERIFY(showAndWait(file("large.png")));
        QQuickItem *picture = item("picture");
        const QPoint centre = areaPoint(400, 268);
        // Each notch multiplies by 1.25, so twenty would give about 86 and the limit of 4 cuts in.
        wheel(centre, 20);
        QCOMPARE(zoom(), 4.0);
        QCOMPARE(picture->width(), 3200.0);
        wheel(centre, 1);
        QCOMPARE(zoom(), 4.0);
        wheel(centre, -30);
        QCOMPARE(zoom(), 0.5);
        QCOMPARE(picture->width(), 400.0);
        QTest::keyClick(m_window, Qt::Key_Plus, Qt::ControlModifier);
        // One step up from the lower limit: 0.5 × 1.25. Keys and wheel share the same factor.
        QCOMPARE(zoom(), 0.625);
        QTest::keyClick(m_window, Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(zoom(), 1.0);
    }

    // The point under the mouse stays where it is while the wheel zooms.
    void wheelZoomsAroundTheMouse()
    {
        QVERIFY(showAndWait(file("large.png")));
        QQuickItem *picture = item("picture");
        const QPointF at(600, 150);
        // In the picture's own coordinates this is (600, 132), as the fitted picture starts 18 px
        // down. That is 0.75 of its width and 0.264 of its height.
        const QPointF before = picture->mapFromItem(item("viewerArea"), at);
        wheel(areaPoint(at.x(), at.y()), 2);
        QCOMPARE(zoom(), 1.5625);
        const QPointF after = picture->mapFromItem(item("viewerArea"), at);
        // Zooming changes the picture's width and height, so positions are compared as fractions
        // of the size. At 1250 px wide the tolerance allows 2.5 px.
        QVERIFY(qAbs(after.x() / picture->width() - before.x() / 800) < 0.002);
        QVERIFY(qAbs(after.y() / picture->height() - before.y() / 500) < 0.002);
    }

    void dragMovesWithinTheEdges()
    {
        QVERIFY(showAndWait(file("large.png")));
        QQuickItem *picture = item("picture");
        // Moves in ten small steps, as a hand would, so that the viewer sees a drag and not one
        // jump. The expected positions count the full distance, including what passes before the
        // drag is recognised.
        const auto drag = [&](QPoint by) {
            const QPoint start = areaPoint(400, 268);
            QTest::mousePress(m_window, Qt::LeftButton, {}, start);
            for (int step = 1; step <= 10; ++step)
                QTest::mouseMove(m_window, start + by * step / 10, 10);
            QTest::mouseRelease(m_window, Qt::LeftButton, {}, start + by, 10);
        };
        // At the first size the picture spans the width: it cannot move.
        drag(QPoint(100, 0));
        QCOMPARE(picture->x(), 0.0);

        wheel(areaPoint(400, 268), 20); // 3200 × 2000, centred
        QCOMPARE(picture->x(), -1200.0);
        drag(QPoint(-100, -50));
        QCOMPARE(picture->x(), -1300.0);
        // Height 2000 centred in 536 starts at −732, and the drag takes it to −782.
        QCOMPARE(picture->y(), (536.0 - 2000) / 2 - 50);
        // Far past the edge: the picture's right edge stops at the page's.
        drag(QPoint(-3000, 0));
        QCOMPARE(picture->x() + picture->width(), 800.0);
    }

    void filesItCannotShow_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << "fehlt.png"
                                 << "Die Datei ist nicht mehr vorhanden.";
        QTest::newRow("no path") << ""
                                 << "Die Datei ist nicht mehr vorhanden.";
        QTest::newRow("a folder") << "ordner.png"
                                  << "Die Datei kann nicht gelesen werden.";
        QTest::newRow("empty") << "leer.png"
                               << "Die Datei ist leer.";
        QTest::newRow("text, not a picture")
            << "notiz.png"
            << "Die Datei ist kein Bild in einem bekannten Format.";
        QTest::newRow("cut off") << "abgebrochen.png"
                                 << "Das Bild ist beschädigt oder unvollständig.";
    }

    void filesItCannotShow()
    {
        QFETCH(QString, path);
        QFETCH(QString, reason);
        // filePath("") would name the temporary directory itself and test the folder case again,
        // so the empty row passes an empty string.
        show(path.isEmpty() ? QString() : m_files.filePath(path));
        QTRY_VERIFY_WITH_TIMEOUT(m_viewer->property("failed").toBool(), kWait);
        QVERIFY(item("viewerError")->isVisible());
        QVERIFY(!item("picture")->isVisible());
        QCOMPARE(item("viewerErrorTitle")->property("text").toString(),
                 QStringLiteral("Das Bild kann nicht angezeigt werden."));
        // Waits as well, because the reason may be filled in after failed has turned true.
        QTRY_COMPARE(item("viewerErrorReason")->property("text").toString(), reason);
        QCOMPARE(accessibleName(item("viewerError")),
                 QStringLiteral("Das Bild kann nicht angezeigt werden. ") + reason);
        QVERIFY(!m_viewer->property("loading").toBool());
    }

    void closes_data() { addWaysBack(); }

    void closes()
    {
        QFETCH(QString, how);
        QVERIFY(showAndWait(file("small.png")));
        // The signal is declared in QML and unknown to the compiler through QQuickItem, so it has
        // to be named by string.
        QSignalSpy closed(m_viewer, SIGNAL(closed()));
        goBack(m_window, how, item("viewerBackButton"), areaPoint(400, 268));
        // Exactly one: a way back that reported twice could make a listener leave two pages.
        QCOMPARE(closed.count(), 1);
    }

    void titleBarAndNames()
    {
        m_window->resize(360, 640);
        const QString title = QStringLiteral("Hausansicht_Lindenstraße_12_nach_dem_Anstrich.png");
        show(file("small.png"), title);
        QQuickItem *text = item("viewerTitle");
        // The new width reaches the title through the event loop, so the shortening has to be
        // waited for. The accessible names below must still carry the whole title.
        QTRY_VERIFY(text->property("truncated").toBool());
        QCOMPARE(text->property("color").value<QColor>(), QColor(Qt::white));
        QCOMPARE(accessibleName(item("viewerBackButton")), QStringLiteral("Back"));
        QCOMPARE(accessibleName(text), title);
        QCOMPARE(accessibleName(item("picture")), title);
        QCOMPARE(m_viewer->property("color").value<QColor>(), QColor(Qt::black));
    }

    // With AKTENHORT_SCREENSHOT_DIR set, saves the viewer's states as
    // pictures, to look at.
    void screenshot()
    {
        const Recorder recorder;
        if (!recorder.enabled())
            QSKIP("AKTENHORT_SCREENSHOT_DIR not set");
        const auto save = [&](const char *name) {
            // QVERIFY returns from the lambda only. A failed save marks the test as failed, but
            // the remaining states are still attempted.
            QVERIFY(recorder.save(m_window, QString::fromLatin1(name), 300));
        };
        m_window->resize(1280, 800);
        QVERIFY(showAndWait(file("large.png")));
        save("viewer-1280");
        wheel(areaPoint(900, 200), 4);
        save("viewer-zoomed-1280");
        m_window->resize(360, 640);
        show(file("small.png"),
             QStringLiteral("Hausansicht_Lindenstraße_12_nach_dem_Anstrich.png"));
        // This works without a race because loading is already true when show() returns, as
        // fitsAndCentres() checks.
        QTRY_VERIFY(!m_viewer->property("loading").toBool());
        save("viewer-360");
        show(file("notiz.png"), QStringLiteral("notiz.png"));
        QTRY_VERIFY(!item("viewerErrorReason")->property("text").toString().isEmpty());
        save("viewer-error-360");
    }
};

// Creates the GUI application before the tests run; the fonts, painting and windows above all need
// it.
QTEST_MAIN(ImageViewerTest)
#include "test_image_viewer.moc"
