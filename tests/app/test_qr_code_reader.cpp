// Reading a sign-in QR code from pictures: files in several shapes, the
// clipboard's picture or copied picture file, and what a picture without a
// code, a file that is no picture or a remote address say.

#include "qr_pictures.h"

#include "app/qr_code_reader.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTransform>

using namespace aktenhort;
using namespace aktenhort::app;
using namespace aktenhort::test;

namespace {

// Feeds generated QR pictures to the reader as files and through the clipboard, and compares what
// it reports. Reading goes on in the background, so most tests start it through one helper that
// waits until the reader is no longer busy and turns either result into a single string: the text
// found, or the problem behind a prefix. Pictures are saved in a temporary directory that lasts
// for the whole run.
constexpr int kWait = 15000;
// The Ü shows whether text outside ASCII comes through the code unharmed.
const QString kCode = QStringLiteral("APP_LOGIN:tok-3f9a_Ü");
const QString kNoCode = QStringLiteral("Auf dem Bild wurde kein QR-Code gefunden.");

// The code small and off-centre on a larger grey photo-like canvas.
QImage onCanvas(const QImage &code)
{
    // From 900, 700 there remain 700 by 500 pixels; a larger code would be cut off at the edge.
    QImage canvas(1600, 1200, QImage::Format_RGB32);
    canvas.fill(QColor(170, 160, 150));
    QPainter painter(&canvas);
    painter.drawImage(900, 700, code);
    return canvas;
}

// Black modules on a transparent background.
QImage transparent(const QImage &code)
{
    QImage image(code.size(), QImage::Format_ARGB32);
    for (int y = 0; y < code.height(); ++y) {
        for (int x = 0; x < code.width(); ++x)
            image.setPixel(x, y, qGray(code.pixel(x, y)) < 128 ? qRgba(0, 0, 0, 255) : 0);
    }
    return image;
}

// Takes a copy because the inversion works in place and the caller uses its picture again.
QImage inverted(QImage image)
{
    image.invertPixels();
    return image;
}

} // namespace

class QrCodeReaderTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    // The suffix selects the format, so photo.jpg really goes through lossy compression. A failed
    // save only warns; the comparison that follows then fails.
    QString save(const QString &name, const QImage &image)
    {
        const QString path = m_dir.filePath(name);
        if (!image.save(path))
            qWarning("could not save %s", qPrintable(name));
        return path;
    }

    // The reader's answer to what `ask` asks: the text found, or the problem.
    template <typename Ask> static QString outcome(QrCodeReader &reader, Ask ask)
    {
        // Must exist before the reading starts, or an early signal would be missed.
        QSignalSpy found(&reader, &QrCodeReader::found);
        ask();
        if (!QTest::qWaitFor([&] { return !reader.busy(); }, kWait))
            return QStringLiteral("still busy");
        // The prefix keeps a problem from being mistaken for a code's text.
        return found.isEmpty() ? QStringLiteral("problem: ") + reader.problem()
                               : found.first().first().toString();
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void files_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QImage>("picture");
        QTest::addColumn<QString>("expected");
        const QImage code = qrPicture(kCode);
        QTest::newRow("png") << "code.png" << code << kCode;
        QTest::newRow("jpeg on a photo") << "photo.jpg" << onCanvas(code) << kCode;
        QTest::newRow("turned") << "turned.png" << code.transformed(QTransform().rotate(90))
                                << kCode;
        QTest::newRow("light on dark") << "dark.png" << inverted(code) << kCode;
        QTest::newRow("transparent background") << "clear.png" << transparent(code) << kCode;
        QImage blank(400, 300, QImage::Format_RGB32);
        blank.fill(Qt::white);
        // An empty picture is a problem with its own sentence, not an empty result.
        QTest::newRow("no code") << "blank.png" << blank << "problem: " + kNoCode;
    }

    void files()
    {
        QFETCH(QString, name);
        QFETCH(QImage, picture);
        QFETCH(QString, expected);
        QrCodeReader reader;
        const QUrl url = QUrl::fromLocalFile(save(name, picture));
        QCOMPARE(outcome(reader, [&] { reader.readUrl(url); }), expected);
    }

    // What is no picture of a code is said in a sentence.
    void problems_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<QString>("problem");
        // Holds a valid-looking code as plain text: neither the suffix nor the characters may pass
        // for a picture.
        QFile text(m_dir.filePath(QStringLiteral("notiz.png")));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("APP_LOGIN:abc\n");
        text.close();
        QTest::newRow("text named .png") << QUrl::fromLocalFile(text.fileName())
                                         << "Die Datei ist kein Bild in einem bekannten Format.";
        QTest::newRow("missing") << QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("weg.png")))
                                 << "Die Datei ist nicht mehr vorhanden.";
        QTest::newRow("remote") << QUrl(QStringLiteral("https://example.org/code.png"))
                                << "Nur Bilder, die auf diesem Rechner gespeichert sind, lassen "
                                   "sich lesen.";
    }

    void problems()
    {
        QFETCH(QUrl, url);
        QFETCH(QString, problem);
        QrCodeReader reader;
        QCOMPARE(outcome(reader, [&] { reader.readUrl(url); }),
                 QStringLiteral("problem: ") + problem);
        // The sentence stays until it is reset.
        reader.reset();
        QCOMPARE(reader.problem(), QString());
    }

    // The clipboard's picture, or a picture file copied in a file manager,
    // is read; text alone is left to the field's own paste, and the button
    // says that there is no picture.
    void clipboard()
    {
        QClipboard *clipboard = QGuiApplication::clipboard();
        QrCodeReader reader;

        clipboard->setImage(qrPicture(kCode));
        // The system's clipboard may take over new content with a delay, so each step waits until
        // it can be seen there.
        QVERIFY(QTest::qWaitFor([&] { return clipboard->mimeData()->hasImage(); }, kWait));
        // A failed check inside the lambda leaves only the lambda; the outer comparison still
        // runs.
        QCOMPARE(outcome(reader, [&] { QVERIFY(reader.readClipboard()); }), kCode);

        auto *copied = new QMimeData;
        copied->setUrls({QUrl::fromLocalFile(
            save(QStringLiteral("kopiert.png"), qrPicture(QStringLiteral("APP_LOGIN:file"))))});
        // The clipboard takes ownership of the data, so it is not deleted here.
        clipboard->setMimeData(copied);
        QVERIFY(QTest::qWaitFor([&] { return clipboard->mimeData()->hasUrls(); }, kWait));
        QCOMPARE(outcome(reader, [&] { QVERIFY(reader.readClipboard()); }),
                 QStringLiteral("APP_LOGIN:file"));

        clipboard->setText(QStringLiteral("APP_LOGIN:text"));
        // Reading before the copied file is gone would find the previous step's picture.
        QVERIFY(QTest::qWaitFor([&] { return !clipboard->mimeData()->hasUrls(); }, kWait));
        // For text alone this returns false, starts nothing and reports no problem, so an ordinary
        // paste can go on. The button's call below does report one.
        QVERIFY(!reader.readClipboard());
        QVERIFY(!reader.busy());
        QCOMPARE(reader.problem(), QString());
        reader.pasteClipboard();
        QCOMPARE(reader.problem(), QStringLiteral("In der Zwischenablage ist kein Bild."));
    }

    // Only the newest picture's result counts.
    void newerReadingWins()
    {
        QrCodeReader reader;
        QSignalSpy found(&reader, &QrCodeReader::found);
        // The large photo is still being read when the small picture is asked for, or is at least
        // superseded by it.
        reader.readUrl(QUrl::fromLocalFile(
            save(QStringLiteral("alt.jpg"), onCanvas(qrPicture(QStringLiteral("alt"))))));
        reader.readUrl(
            QUrl::fromLocalFile(save(QStringLiteral("neu.png"), qrPicture(QStringLiteral("neu")))));
        QVERIFY(QTest::qWaitFor([&] { return !reader.busy(); }, kWait));
        // Leaves time for a late result of the first picture, which would raise the count to 2.
        QTest::qWait(300);
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().first().toString(), QStringLiteral("neu"));
    }
};

// The clipboard needs a GUI application, which this macro creates.
QTEST_MAIN(QrCodeReaderTest)
#include "test_qr_code_reader.moc"
