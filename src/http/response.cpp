/*
 * Finds a header by scanning the list from the front, so a repeated name yields its first value.
 */
#include "http/response.h"

namespace aktenhort::http {

std::optional<QByteArray> headerValue(const HeaderList &headers, const QByteArray &name)
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}


} // namespace aktenhort::http
