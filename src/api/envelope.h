#pragma once

// The failures of server calls and the reading of the server's JSON envelope.
// Needs only QtCore and nlohmann::json, so the fuzzer builds it on its own.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include "api/json.h"
#include "http/response.h"
#include <nlohmann/json.hpp>

#include <exception>
#include <optional>
#include <stdexcept>

namespace aktenhort {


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


namespace http {

// JSON nested deeper than this is not a usable answer. nlohmann parses
// iteratively, but copying, comparing and dumping a value recurse.
inline constexpr int kMaxJsonDepth = 512;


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
