/*
 * Writes and edits compact JSON text, with a special path for large binary content.
 * jsonWithBase64() first collects the small parts of the object and adds up the final size, then
 * fills one buffer, encoding the bytes directly into it. The remaining functions parse without
 * exceptions, so broken text shows up as a value that is not an object.
 */
#include "api/json.h"

#include <QList>

#include <cstring>
#include <string>

namespace aktenhort {

namespace {

constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

qsizetype base64Size(qsizetype bytes)
{
    // Each started group of three bytes gives four characters: 0 bytes give 0, 1 to 3 give 4, and
    // 4 give 8.
    return (bytes + 2) / 3 * 4;
}

// Writes the Base64 text of in (padded) to out, which has base64Size() room.
void encodeBase64(const QByteArray &in, char *out)
{
    const auto *src = reinterpret_cast<const unsigned char *>(in.constData());
    const qsizetype whole = in.size() / 3 * 3;
    for (qsizetype i = 0; i < whole; i += 3) {
        const quint32 triple = quint32(src[i]) << 16 | quint32(src[i + 1]) << 8 | src[i + 2];
        *out++ = kBase64Alphabet[triple >> 18];
        *out++ = kBase64Alphabet[(triple >> 12) & 63];
        *out++ = kBase64Alphabet[(triple >> 6) & 63];
        *out++ = kBase64Alphabet[triple & 63];
    }
    const qsizetype rest = in.size() - whole;
    if (rest == 0)
        return;
    // One or two bytes are left, and the missing ones count as zero bits. The single byte "M"
    // becomes "TQ==", the pair "Ma" becomes "TWE=".
    const quint32 triple =
        quint32(src[whole]) << 16 | (rest == 2 ? quint32(src[whole + 1]) << 8 : 0);
    *out++ = kBase64Alphabet[triple >> 18];
    *out++ = kBase64Alphabet[(triple >> 12) & 63];
    *out++ = rest == 2 ? kBase64Alphabet[(triple >> 6) & 63] : '=';
    *out++ = '=';
}

} // namespace

QByteArray jsonWithBase64(const Json &object, const char *member, const QByteArray &bytes)
{
    // Compact output of an object is "{", the members as "key":value joined
    // by ",", and "}"; Base64 text needs no escaping inside a JSON string.
    QList<std::string> parts;
    qsizetype size = 2;
    for (auto it = object.begin(); it != object.end(); ++it) {
        std::string part = Json(it.key()).dump() + ':';
        // The value that member holds now is left out; its place is filled with the Base64 text in
        // the second pass.
        if (it.key() != member)
            part += it.value().dump();
        // The extra one is for a comma. The first member needs none, so the sum is one too high
        // for a non-empty object and truncate() cuts that byte off at the end.
        size += qsizetype(part.size()) + 1;
        parts.append(std::move(part));
    }
    size += base64Size(bytes.size()) + 2;

    QByteArray text(size, Qt::Uninitialized);
    char *out = text.data();
    *out++ = '{';
    // Walks the object a second time in step with parts, so both passes must see the same members
    // in the same order.
    auto it = object.begin();
    for (const std::string &part : parts) {
        if (out != text.data() + 1)
            *out++ = ',';
        std::memcpy(out, part.data(), part.size());
        out += part.size();
        if (it.key() == member) {
            *out++ = '"';
            encodeBase64(bytes, out);
            out += base64Size(bytes.size());
            *out++ = '"';
        }
        ++it;
    }
    *out++ = '}';
    text.truncate(out - text.data());
    return text;
}

QString jsonText(const Json &json)
{
    return QString::fromStdString(json.dump(-1, ' ', false, Json::error_handler_t::replace));
}

bool isJsonObjectText(const QString &text)
{
    return Json::parse(text.toStdString(), nullptr, false).is_object();
}

QString jsonTextWithout(const QString &text, const char *member)
{
    Json json = Json::parse(text.toStdString(), nullptr, false);
    if (!json.is_object())
        return text;
    // Erasing an absent member does nothing, but the text is still rewritten in compact form.
    json.erase(member);
    return jsonText(json);
}

} // namespace aktenhort
