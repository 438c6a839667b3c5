#pragma once

// Request bodies: JSON text held in memory (or made when the request
// starts, so a large upload is not encoded on the UI thread) and the
// multipart form of the archive import, streamed from the disk. A body is
// prepared and read on a thread of its transfer's own, so it may block.

#include <optional>

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace aktenhort::http {

class RequestBody {
public:
    virtual ~RequestBody() = default;
    // Before anything goes out. Throws to fail the call (an archive that
    // cannot be read, memory for a large body).
    virtual void prepare() = 0;
    virtual qint64 size() const = 0;
    // Copies up to max bytes into buffer and returns how many; 0 only after
    // size() bytes. Throws to fail the call.
    virtual qint64 read(char *buffer, qint64 max) = 0;
    // Back to the first byte (a redirect sends the body again).
    virtual void rewind() = 0;
    // The Content-Type the body itself needs (a form's boundary), or empty.
    virtual QByteArray contentType() const { return {}; }
};

// A body of these bytes.
std::unique_ptr<RequestBody> memoryBody(QByteArray bytes);
// A body whose bytes build() makes on the network thread.
std::unique_ptr<RequestBody> memoryBody(std::function<QByteArray()> build);


struct FormField {
    QString name;
    QByteArray value;
};

// A multipart/form-data body (RFC 7578): the text fields, then one file part
// (application/octet-stream) whose bytes are read from filePath while the
// body is sent, never held whole. Throws FileReadException (from prepare or
// read) when the file cannot be opened or read, is no regular file, or
// changes its length or time of change before the form's end goes out.
std::unique_ptr<RequestBody> formBody(QList<FormField> fields, QString fileField, QString fileName,
                                      QString filePath);

// The Content-Disposition value of a form field, with name and file name
// escaped as browsers do for multipart/form-data ('"' as %22, CR as %0D,
// LF as %0A), so no file name can add or change parts.
QByteArray formDataDisposition(const QString &name, const std::optional<QString> &fileName = {});

} // namespace aktenhort::http
