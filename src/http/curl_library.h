#pragma once

// libcurl is opened at run time rather than linked: loading it and the ~20
// libraries it pulls in (TLS, LDAP, SASL, SSH, …) before main() held the
// window back by tens of milliseconds. The network thread opens it when it
// starts, while the UI thread loads the window; a request made before that
// waits on the network thread, and without a usable libcurl every request
// fails with curlMissingText() as its NetworkException.

#include <QByteArray>
#include <QString>

namespace aktenhort::http {

// Starts the network thread, which opens libcurl while the caller goes on;
// otherwise the first request starts it. On the application's thread, once
// the application object exists.
void startNetwork();

// The failure text of every request when libcurl is missing, too old or
// unusable.
QString curlMissingText();

// For tests only, before the first request: the file opened in place of
// libcurl.
void setCurlLibraryForTests(QByteArray fileName);

} // namespace aktenhort::http
