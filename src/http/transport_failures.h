#pragma once

// The German texts of transport failures. None of them carries the request's
// address beyond the server's host name: no query, no header, no body.

#include <QString>

#include <stdexcept>

namespace aktenhort {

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

} // namespace aktenhort

namespace aktenhort::http {

// What curl reported about a transfer that ended without a complete response.
struct FailureFacts {
    int code = 0;         // CURLcode
    QString host;         // the server's host name
    long osError = 0;     // errno of a failed connect
    long tlsVerify = 0;   // OpenSSL's verify result (X509_V_OK is 0)
    long proxyStatus = 0; // a proxy's answer to CONNECT, 0 without one
    // The system gave the connection up: its peer stopped acknowledging.
    bool peerStoppedAnswering = false;
};

QString transportFailureText(const FailureFacts &facts);

QString invalidAddressText();
QString unsupportedSchemeText();
QString redirectRefusedText();
QString tooManyRedirectsText();
QString outOfMemoryText();
QString answerTooLargeText();
// A file to send that is a FIFO, a device or a folder; one whose length or
// time of change moved while it was sent.
QString notARegularFileText(const QString &fileName);
QString fileChangedText(const QString &fileName);

} // namespace aktenhort::http
