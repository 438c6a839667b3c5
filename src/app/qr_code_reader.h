#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>

class QMimeData;

namespace aktenhort::app {

// Reads the text of a sign-in QR code from a picture: a picture file, the
// picture or picture file on the clipboard, or a file dropped on the dialog.
// Decoding runs off the UI thread; the text arrives through found(), a
// picture without a code sets `problem` to a German sentence. A newer
// reading makes an older one's result void.
class QrCodeReader : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    // Why the last picture gave no text; empty otherwise.
    Q_PROPERTY(QString problem READ problem NOTIFY problemChanged)
    // For the file dialog: "Bilder (*.png *.jpg …)".
    Q_PROPERTY(QStringList nameFilters READ nameFilters CONSTANT)

public:
    explicit QrCodeReader(QObject *parent = nullptr);
    ~QrCodeReader() override;

    bool busy() const { return m_busy; }
    QString problem() const { return m_problem; }
    static QStringList nameFilters();

    // The text of the first QR code in image, or none (blocking).
    static std::optional<QString> decode(const QImage &image);
    // The text of the QR code in the picture file (blocking); throws
    // std::runtime_error with a German sentence when there is none.
    static QString readFile(const QString &path);

    // A picture file chosen or dropped; anything but a local file is refused.
    Q_INVOKABLE void readUrl(const QUrl &url);
    // Reads the clipboard's picture, or the picture file copied there, and
    // returns true; false when it holds neither (a paste of text may go on).
    Q_INVOKABLE bool readClipboard();
    // readClipboard() for a button: an empty clipboard is a problem to show.
    Q_INVOKABLE void pasteClipboard();
    // Forgets the problem and any reading under way.
    Q_INVOKABLE void reset();

signals:
    void busyChanged();
    void problemChanged();
    void found(const QString &text);

private:
    // A picture in the data, or the first local picture file it names.
    static std::optional<QImage> imageIn(const QMimeData *data);
    static std::optional<QString> pictureFileIn(const QMimeData *data);
    QCoro::Task<> run(std::optional<QImage> image, QString path);
    void setBusy(bool busy);
    void setProblem(const QString &problem);

    bool m_busy = false;
    QString m_problem;
    quint64 m_generation = 0;
};

} // namespace aktenhort::app
