#pragma once

// The German texts of transport failures. None of them carries the request's
// address beyond the server's host name: no query, no header, no body.

#include <QString>

namespace aktenhort::http {

// What curl reported about a transfer that ended without a complete response.
struct FailureFacts {
    int code = 0;         // CURLcode
    QString host;         // the server's host name
    long osError = 0;     // errno of a failed connect
    long tlsVerify = 0;   // OpenSSL's verify result (X509_V_OK is 0)
    long proxyStatus = 0; // a proxy's answer to CONNECT, 0 without one
};

QString transportFailureText(const FailureFacts &facts);

QString invalidAddressText();
QString unsupportedSchemeText();
QString redirectRefusedText();
QString tooManyRedirectsText();
QString outOfMemoryText();

} // namespace aktenhort::http
