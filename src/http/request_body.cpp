#include "http/request_body.h"
#include "http/transport_failures.h"

#include <QFile>
#include <QRandomGenerator>

#include <cstring>

namespace aktenhort::http {

namespace {

class MemoryBody final : public RequestBody {
public:
    explicit MemoryBody(QByteArray bytes) : m_bytes(std::move(bytes)) {}
    explicit MemoryBody(std::function<QByteArray()> build) : m_build(std::move(build)) {}

    void prepare() override
    {
        if (m_build) {
            m_bytes = m_build();
            m_build = nullptr; // lets go of what it captured
        }
    }
    qint64 size() const override { return m_bytes.size(); }
    qint64 read(char *buffer, qint64 max) override
    {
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

class FormBody final : public RequestBody {
public:
    FormBody(QList<FormField> fields, QString fileField, QString fileName, QString filePath)
        : m_fileName(std::move(fileName)), m_filePath(std::move(filePath))
    {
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
        m_head += "--" + m_boundary +
                  "\r\nContent-Disposition: " + formDataDisposition(fileField, m_fileName) +
                  "\r\nContent-Type: application/octet-stream\r\n\r\n";
        m_tail = "\r\n--" + m_boundary + "--\r\n";
    }

    void prepare() override
    {
        // Made here so that the file belongs to the thread that reads it.
        m_file = std::make_unique<QFile>(m_filePath);
        if (!m_file->open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            fail(m_file->errorString());
        m_fileSize = m_file->size();
    }
    qint64 size() const override { return m_head.size() + m_fileSize + m_tail.size(); }
    QByteArray contentType() const override
    {
        return "multipart/form-data; boundary=" + m_boundary;
    }

    qint64 read(char *buffer, qint64 max) override
    {
        qint64 written = 0;
        written += copyFrom(m_head, 0, buffer, max);
        if (written < max && m_pos < m_head.size() + m_fileSize) {
            const qint64 want = qMin(max - written, m_head.size() + m_fileSize - m_pos);
            const qint64 got = m_file->read(buffer + written, want);
            if (got < 0)
                fail(m_file->errorString());
            if (got == 0)
                throw FileReadException(
                    QStringLiteral("Die Datei „%1“ ist während des Hochladens kürzer geworden.")
                        .arg(m_fileName));
            m_pos += got;
            written += got;
            if (got < want)
                return written; // the rest of the file comes with the next call
        }
        written += copyFrom(m_tail, m_head.size() + m_fileSize, buffer + written, max - written);
        return written;
    }

    void rewind() override
    {
        m_pos = 0;
        if (!m_file->seek(0))
            fail(m_file->errorString());
    }

private:
    // Copies what is left of part (which starts at offset in the body).
    qint64 copyFrom(const QByteArray &part, qint64 offset, char *buffer, qint64 max)
    {
        if (m_pos < offset || m_pos >= offset + part.size() || max <= 0)
            return 0;
        const qint64 take = qMin(max, offset + part.size() - m_pos);
        std::memcpy(buffer, part.constData() + (m_pos - offset), size_t(take));
        m_pos += take;
        return take;
    }

    [[noreturn]] void fail(const QString &reason) const
    {
        throw FileReadException(
            QStringLiteral("Die Datei „%1“ kann nicht gelesen werden: %2").arg(m_fileName, reason));
    }

    QString m_fileName;
    QString m_filePath;
    QByteArray m_boundary;
    QByteArray m_head;
    QByteArray m_tail;
    std::unique_ptr<QFile> m_file;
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
    const auto escape = [](const QString &text) {
        QByteArray bytes = text.toUtf8();
        bytes.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
        return bytes;
    };
    QByteArray value = "form-data; name=\"" + escape(name) + '"';
    if (fileName)
        value += "; filename=\"" + escape(*fileName) + '"';
    return value;
}

} // namespace aktenhort::http
