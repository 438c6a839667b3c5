#pragma once

#include <QByteArray>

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

} // namespace aktenhort
