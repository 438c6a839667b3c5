#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

namespace aktenhort {

// The server's JSON and ours: member order kept on write, integers told from
// fractions on read.
using Json = nlohmann::ordered_json;

// The compact JSON text of object with member set to the Base64 (RFC 4648,
// standard alphabet, padded) of bytes, as object.dump() would write it. The
// Base64 text goes straight into the result: the content is never held a
// third time. member must already be in object (any text value), so the
// member order stays the object's.
QByteArray jsonWithBase64(const Json &object, const char *member, const QByteArray &bytes);

// Compact JSON text; text that is no valid UTF-8 is written with U+FFFD.
QString jsonText(const Json &json);
// text without the object member `member`, compact; text that is no JSON
// object is returned as it is.
QString jsonTextWithout(const QString &text, const char *member);
// Whether text is the JSON text of an object.
bool isJsonObjectText(const QString &text);

} // namespace aktenhort
