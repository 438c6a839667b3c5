/*
 * Builds the bodies an HTTP request sends, either bytes in memory or a multipart form with one
 * file streamed from disk. The factories only store their arguments or build the form's text;
 * opening the file or running a builder waits for prepare(), which has to come before size(),
 * read() and rewind() are used. Both bodies keep a read position that read() advances and rewind()
 * resets. The form also records the file's size and change time in prepare() and compares them
 * before the closing boundary goes out, so a file altered meanwhile fails the upload.
 */
#include "http/request_body.h"
#include "http/transport_failures.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace aktenhort::http {

namespace {

[[noreturn]] void unreadable(const QString &fileName, const QString &reason)
{
    throw FileReadException(
        QStringLiteral("Die Datei „%1“ kann nicht gelesen werden: %2").arg(fileName, reason));
}

// Opens path for reading, only when it is a regular file: never a FIFO, a
// device or a folder, which may never end or wait for a writer. Decided on
// the opened handle, so the name cannot be swapped in between.
void openRegularFile(QFile &file, const QString &path, const QString &fileName)
{
#ifdef Q_OS_UNIX
    // Without waiting: opening a FIFO would otherwise wait for a writer.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        unreadable(fileName, qt_error_string(errno));
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        // Saved first because close() may overwrite errno.
        const int error = errno;
        ::close(fd);
        unreadable(fileName, qt_error_string(error));
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        throw FileReadException(notARegularFileText(fileName));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // QFile closes the descriptor itself only after a successful open, so the failure branch
    // closes it by hand.
    if (!file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        unreadable(fileName, file.errorString());
    }
#else
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        unreadable(fileName, file.errorString());
    if (!QFileInfo(path).isFile())
        throw FileReadException(notARegularFileText(fileName));
#endif
}

// The length and time of change of an open file, read from its handle.
struct FileStamp {
    // -1 marks a stamp that could not be read. It never equals a good one, so a failing fstat()
    // during the upload counts as a changed file.
    qint64 size = -1;
    // Nanoseconds on Linux, milliseconds elsewhere; used only to compare two stamps of the same
    // file.
    qint64 changed = 0;
    friend bool operator==(const FileStamp &, const FileStamp &) = default;
};

FileStamp stampOf(QFile &file)
{
#if defined(Q_OS_LINUX)
    struct stat info {};
    if (::fstat(file.handle(), &info) != 0)
        return {};
    return {qint64(info.st_size), qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
#else
    return {file.size(), file.fileTime(QFileDevice::FileModificationTime).toMSecsSinceEpoch()};
#endif
}

class MemoryBody final : public RequestBody {
public:
    explicit MemoryBody(QByteArray bytes) : m_bytes(std::move(bytes)) {}
    // Until prepare() has run build, the body is empty and size() is 0.
    explicit MemoryBody(std::function<QByteArray()> build) : m_build(std::move(build)) {}

    void prepare() override
    {
        // A second prepare() finds no builder and keeps the bytes already made.
        if (m_build) {
            m_bytes = m_build();
            m_build = nullptr; // lets go of what it captured
        }
    }
    qint64 size() const override { return m_bytes.size(); }
    qint64 read(char *buffer, qint64 max) override
    {
        // With 10 bytes held, position 8 and max 4 this gives 2, and then 0 on each further call.
        const qint64 take = qMin(max, m_bytes.size() - m_pos);
        std::memcpy(buffer, m_bytes.constData() + m_pos, size_t(take));
        m_pos += take;
        return take;
    }
    void rewind() override { m_pos = 0; }

private:
    QByteArray m_bytes;
    std::function<QByteArray()> m_build;
    qint64 m_pos = 0;
};

// The body is three pieces in a row: m_head (text fields and the file part's headers), the file,
// and m_tail (the closing boundary). m_pos counts over all three, so one number tells where the
// next read() goes on.
class FormBody final : public RequestBody {
public:
    FormBody(QList<FormField> fields, QString fileField, QString fileName, QString filePath)
        : m_fileName(std::move(fileName)), m_filePath(std::move(filePath))
    {
        // Each number is padded to 16 hex digits, so the boundary always has 42 characters.
        // Nothing searches the content for it; 128 random bits make a clash practically
        // impossible.
        m_boundary = "aktenhort-" +
                     QByteArray::number(QRandomGenerator::global()->generate64(), 16)
                         .rightJustified(16, '0') +
                     QByteArray::number(QRandomGenerator::global()->generate64(), 16)
                         .rightJustified(16, '0');
        for (const FormField &field : fields) {
            m_head += "--" + m_boundary +
                      "\r\nContent-Disposition: " + formDataDisposition(field.name) + "\r\n\r\n" +
                      field.value + "\r\n";
        }
        // Ends with the blank line that closes the part's headers, so the file's first byte
        // follows directly.
        m_head += "--" + m_boundary +
                  "\r\nContent-Disposition: " + formDataDisposition(fileField, m_fileName) +
                  "\r\nContent-Type: application/octet-stream\r\n\r\n";
        // The leading CRLF belongs to the boundary, not to the file.
        m_tail = "\r\n--" + m_boundary + "--\r\n";
    }

    void prepare() override
    {
        // Made here so that the file belongs to the thread that reads it.
        m_file = std::make_unique<QFile>();
        openRegularFile(*m_file, m_filePath, m_fileName);
        m_stamp = stampOf(*m_file);
        if (m_stamp.size < 0)
            unreadable(m_fileName, m_file->errorString());
        // Fixes the length announced for the whole upload; read() keeps to it even if the file
        // grows.
        m_fileSize = m_stamp.size;
    }
    qint64 size() const override { return m_head.size() + m_fileSize + m_tail.size(); }
    QByteArray contentType() const override
    {
        return "multipart/form-data; boundary=" + m_boundary;
    }

    qint64 read(char *buffer, qint64 max) override
    {
        // Example with head 300, file 1000, tail 50 and max 512: the calls return 512 (300 head,
        // 212 file), 512 (file), 326 (276 file, 50 tail) and then 0.
        const qint64 fileEnd = m_head.size() + m_fileSize;
        qint64 written = copyFrom(m_head, 0, buffer, max);
        if (written < max && m_pos < fileEnd) {
            // Never asks beyond the recorded end, so bytes appended to the file later are not
            // sent.
            const qint64 want = qMin(max - written, fileEnd - m_pos);
            const qint64 got = m_file->read(buffer + written, want);
            if (got < 0)
                unreadable(m_fileName, m_file->errorString());
            // End of file before the recorded length: the file has shrunk, and the announced size
            // can no longer be met.
            if (got == 0)
                throw FileReadException(fileChangedText(m_fileName));
            m_pos += got;
            written += got;
            if (got < want)
                return written; // the rest of the file comes with the next call
        }
        // Before the form's end goes out: the part sent is the file as it
        // was when the upload began, or the upload fails.
        if (written < max && m_pos == fileEnd && stampOf(*m_file) != m_stamp)
            throw FileReadException(fileChangedText(m_fileName));
        written += copyFrom(m_tail, fileEnd, buffer + written, max - written);
        return written;
    }

    void rewind() override
    {
        // The stamp from prepare() stays, so a body sent again must still come from the unchanged
        // file.
        m_pos = 0;
        if (!m_file->seek(0))
            unreadable(m_fileName, m_file->errorString());
    }

private:
    // Copies what is left of part (which starts at offset in the body).
    qint64 copyFrom(const QByteArray &part, qint64 offset, char *buffer, qint64 max)
    {
        // Returns 0 when the position lies outside this part, which lets read() call it for head
        // and tail without knowing where it stands.
        if (m_pos < offset || m_pos >= offset + part.size() || max <= 0)
            return 0;
        const qint64 take = qMin(max, offset + part.size() - m_pos);
        std::memcpy(buffer, part.constData() + (m_pos - offset), size_t(take));
        m_pos += take;
        return take;
    }

    QString m_fileName;
    QString m_filePath;
    QByteArray m_boundary;
    QByteArray m_head;
    QByteArray m_tail;
    // Null until prepare(); read() and rewind() use it unchecked.
    std::unique_ptr<QFile> m_file;
    FileStamp m_stamp;
    qint64 m_fileSize = 0;
    qint64 m_pos = 0;
};

} // namespace

std::unique_ptr<RequestBody> memoryBody(QByteArray bytes)
{
    return std::make_unique<MemoryBody>(std::move(bytes));
}

std::unique_ptr<RequestBody> memoryBody(std::function<QByteArray()> build)
{
    return std::make_unique<MemoryBody>(std::move(build));
}


std::unique_ptr<RequestBody> formBody(QList<FormField> fields, QString fileField, QString fileName,
                                      QString filePath)
{
    return std::make_unique<FormBody>(std::move(fields), std::move(fileField), std::move(fileName),
                                      std::move(filePath));
}

QByteArray formDataDisposition(const QString &name, const std::optional<QString> &fileName)
{
    // Turns a"b.zip into a%22b.zip. A percent sign already in the name is left alone.
    const auto escape = [](const QString &text) {
        QByteArray bytes = text.toUtf8();
        bytes.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
        return bytes;
    };
    QByteArray value = "form-data; name=\"" + escape(name) + '"';
    // A file name that is given but empty still writes filename="", which marks the part as a
    // file.
    if (fileName)
        value += "; filename=\"" + escape(*fileName) + '"';
    return value;
}

} // namespace aktenhort::http
