/*
 * Turns a picture into the text of its QR code. readUrl() and the clipboard methods reduce their
 * input to an image or a path and hand it to run(), which has decode() or readFile() work in
 * another thread and reports through found() or the problem property. decode() brings the image to
 * grey levels and searches it, a second time inverted if the first finds nothing. m_generation
 * ties the state together: a reading whose number is no longer the current one leaves busy,
 * problem and found() alone.
 */
#include "app/qr_code_reader.h"

#include "app/picture_file.h"
#include "util/off_thread.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPainter>
#include <QPointer>

// Result::text() as UTF-8 (the library's own switch, ahead of its headers).
#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

#include <stdexcept>

namespace aktenhort::app {

namespace {

const char *const kNoCode = "Auf dem Bild wurde kein QR-Code gefunden.";

// Grey levels on white: a transparent background (a screenshot, a code
// saved from a web page) would otherwise turn black.
QImage greyOnWhite(const QImage &image)
{
    // Painting over opaque white mixes in the alpha: a fully transparent pixel ends up as 255, not
    // as the colour stored beneath it.
    if (!image.hasAlphaChannel())
        return image.convertToFormat(QImage::Format_Grayscale8);
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    painter.end();
    return flat.convertToFormat(QImage::Format_Grayscale8);
}

std::optional<QString> firstCode(const QImage &grey)
{
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode | ZXing::BarcodeFormat::MicroQRCode);
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    hints.setTryDownscale(true);
    // The view points into grey's own pixels, so grey must outlive it. QImage pads its rows to
    // four bytes, hence the explicit row length: 101 grey pixels take 104 bytes, and without it
    // the rows after the first would be read from the wrong place.
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(),
                                ZXing::ImageFormat::Lum, int(grey.bytesPerLine()));
    for (const ZXing::Result &result : ZXing::ReadBarcodes(view, hints)) {
        if (result.isValid())
            return QString::fromStdString(result.text());
    }
    return std::nullopt;
}

} // namespace

QrCodeReader::QrCodeReader(QObject *parent) : QObject(parent) {}

QrCodeReader::~QrCodeReader() = default;

QStringList QrCodeReader::nameFilters()
{
    QStringList patterns;
    // The list follows the image formats Qt can read on this machine, so it is built at run time.
    for (const QByteArray &format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    return {QStringLiteral("Bilder (%1)").arg(patterns.join(u' '))};
}

std::optional<QString> QrCodeReader::decode(const QImage &image)
{
    if (image.isNull())
        return std::nullopt;
    QImage grey = greyOnWhite(image);
    if (auto text = firstCode(grey))
        return text;
    // A code shown light on dark (a screen in dark mode, say).
    grey.invertPixels();
    return firstCode(grey);
}

QString QrCodeReader::readFile(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    // The sentence travels as UTF-8 inside the exception, and run() turns it back with fromUtf8().
    if (image.isNull())
        throw std::runtime_error(PictureFile::problemOf(path).toStdString());
    if (auto text = decode(image))
        return *text;
    throw std::runtime_error(kNoCode);
}

void QrCodeReader::readUrl(const QUrl &url)
{
    if (!url.isLocalFile()) {
        // Voids a reading still under way; its late result must not replace the refusal set here.
        ++m_generation;
        setBusy(false);
        setProblem(QStringLiteral("Nur Bilder, die auf diesem Rechner gespeichert sind, lassen "
                                  "sich lesen."));
        return;
    }
    run(std::nullopt, url.toLocalFile());
}

std::optional<QImage> QrCodeReader::imageIn(const QMimeData *data)
{
    if (!data || !data->hasImage())
        return std::nullopt;
    QImage image = qvariant_cast<QImage>(data->imageData());
    if (image.isNull())
        return std::nullopt;
    return image;
}

std::optional<QString> QrCodeReader::pictureFileIn(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return std::nullopt;
    const QMimeDatabase types;
    for (const QUrl &url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        // By name only: the clipboard is read on the UI thread.
        const QString path = url.toLocalFile();
        if (types.mimeTypeForFile(path, QMimeDatabase::MatchExtension)
                .name()
                .startsWith(QLatin1String("image/")))
            return path;
    }
    return std::nullopt;
}

bool QrCodeReader::readClipboard()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    // Picture data wins over a copied file when the clipboard offers both.
    if (auto image = imageIn(data)) {
        run(std::move(image), QString());
        return true;
    }
    if (auto path = pictureFileIn(data)) {
        run(std::nullopt, *path);
        return true;
    }
    // Nothing was touched: a reading under way and the shown problem stay as they are.
    return false;
}

void QrCodeReader::pasteClipboard()
{
    if (readClipboard())
        return;
    ++m_generation;
    setBusy(false);
    setProblem(QStringLiteral("In der Zwischenablage ist kein Bild."));
}

void QrCodeReader::reset()
{
    ++m_generation;
    setBusy(false);
    setProblem(QString());
}

QCoro::Task<> QrCodeReader::run(std::optional<QImage> image, QString path)
{
    const QPointer<QrCodeReader> guard(this);
    const quint64 generation = ++m_generation;
    setProblem(QString());
    setBusy(true);
    // The lambda uses static methods and its own copies, not this, so it does not depend on the
    // reader still existing.
    auto read = offThread([image = std::move(image), path]() -> std::optional<QString> {
        if (image)
            return decode(*image);
        return readFile(path);
    });
    std::optional<QString> text;
    QString problem;
    try {
        text = co_await read;
        if (!text)
            problem = QString::fromUtf8(kNoCode);
    } catch (const std::exception &failure) {
        problem = QString::fromUtf8(failure.what());
    }
    // During the wait the reader may have been destroyed or overtaken. If reading 5 resumes once
    // reading 6 has begun, it stops here and busy stays true for 6.
    if (!guard || generation != m_generation)
        co_return;
    setBusy(false);
    if (!problem.isEmpty())
        setProblem(problem);
    else
        emit found(*text);
}

void QrCodeReader::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

void QrCodeReader::setProblem(const QString &problem)
{
    if (m_problem == problem)
        return;
    m_problem = problem;
    emit problemChanged();
}

} // namespace aktenhort::app
