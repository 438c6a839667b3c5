#pragma once

// A complete HTTP response as the transport hands it on.

#include <QByteArray>
#include <QList>
#include <QPair>

#include <optional>

namespace aktenhort {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// A complete HTTP response, as the transport hands it to decode().
struct HttpResponse {
    int status = 0;
    HeaderList headers;
    QByteArray body;
};

namespace http {

// First header of that name (case-insensitive), or none.
std::optional<QByteArray> headerValue(const HeaderList &headers, const QByteArray &name);

} // namespace http

} // namespace aktenhort
