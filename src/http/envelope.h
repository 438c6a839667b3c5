#pragma once

// The failures of server calls and the reading of the server's JSON envelope.
// Needs only QtCore and nlohmann::json, so tools without QtNetwork (the
// fuzzer) can build it on its own.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <nlohmann/json.hpp>

#include <exception>
#include <optional>
#include <stdexcept>

namespace aktenhort {

using Json = nlohmann::ordered_json;

// The server refused a request or answered with something unusable.
// message() is the German text shown to the user, with no prefix. status()
// is the HTTP status of the answer that carried the refusal (0 when none):
// it never decides success, but a 401 tells screens that the sign-in is gone.
class ApiException : public std::exception {
public:
    explicit ApiException(QString message, int status = 0);
    const QString &message() const { return m_message; }
    int status() const { return m_status; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
    int m_status = 0;
};

// A download refused with status 401: a document password is needed (or the
// bearer token is no longer accepted; the server does not tell them apart).
class DocPasswordRequiredException : public std::exception {
public:
    const char *what() const noexcept override { return "DocPasswordRequiredException"; }
};

// A transport failure (no connection, unknown host, TLS, a response cut off,
// a redirect to another server) or an unusable address. what() is a German
// sentence naming the cause; it never holds the request's query, a header
// value or body bytes.
class NetworkException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    explicit NetworkException(const QString &text) : std::runtime_error(text.toStdString()) {}
};

// A call stopped through its TransferControl (or by quitting the app) before
// it completed. Not a NetworkException: nothing failed, the user asked.
class CancelledException : public std::runtime_error {
public:
    CancelledException() : std::runtime_error("Abgebrochen.") {}
};

// A file to send (the archive of an import) cannot be opened or read from
// the local disk. The text is German and names the file.
class FileReadException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    explicit FileReadException(const QString &text) : std::runtime_error(text.toStdString()) {}
};

// An envelope that the server marked as success but whose result does not
// have the shape the call needs ("data" that is not an object, a required
// result member missing or of the wrong kind). Not an ApiException: the
// server did not refuse anything. The text is German.
class ResultFormatException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    explicit ResultFormatException(const QString &text) : std::runtime_error(text.toStdString()) {}
};

// The text form of a failure as screens show it: an ApiException's message
// alone, for anything else its own description.
QString failureText(const std::exception &error);
QString failureText(std::exception_ptr error);

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// A complete HTTP response, as the transport hands it to decode().
struct HttpResponse {
    int status = 0;
    HeaderList headers;
    QByteArray body;
};

namespace http {

// JSON nested deeper than this is not a usable answer. nlohmann parses
// iteratively, but copying, comparing and dumping a value recurse.
inline constexpr int kMaxJsonDepth = 512;

// First header of that name (case-insensitive), or none.
std::optional<QByteArray> headerValue(const HeaderList &headers, const QByteArray &name);

// The body as text in the charset its Content-Type names: UTF-8 for
// application/json without charset, ISO-8859-1 for any other type, a missing
// Content-Type and charset names Qt does not know. None when the bytes are
// not valid in that charset.
std::optional<QString> bodyText(const HttpResponse &response);

// Parses text as JSON; none for anything that is not JSON or nests deeper
// than kMaxJsonDepth.
std::optional<Json> parseJson(const QString &text);

// The envelope's "data" object (an empty object when absent or null).
// Throws ApiException for a refusal or an answer that is not a JSON object,
// ResultFormatException for "data" of another kind. The status code only
// goes into the message of an unusable answer.
Json decodeEnvelope(const HttpResponse &response);

} // namespace http
} // namespace aktenhort
