/*
 * Turns an HTTP answer into the JSON object a caller works with, or into an exception whose text a
 * screen can show. decodeEnvelope() drives the path: bodyText() picks the charset and decodes the
 * bytes, parseJson() checks the nesting and parses, and the envelope's "ok" member then decides
 * between result and refusal. The HTTP status travels in ApiException but takes no part in that
 * decision. failureText() covers the other end, turning a caught exception back into display text.
 */
#include "api/envelope.h"

#include <QStringDecoder>

namespace aktenhort {

// m_utf8 is built from m_message after the move, not from the parameter, so m_message must stay
// declared first. Holding the UTF-8 bytes as a member lets what() return a pointer that stays
// valid as long as the exception.
ApiException::ApiException(QString message, int status)
    : m_message(std::move(message)), m_utf8(m_message.toUtf8()), m_status(status)
{}

QString failureText(const std::exception &error)
{
    if (const auto *api = dynamic_cast<const ApiException *>(&error))
        return api->message();
    return QString::fromUtf8(error.what());
}

QString failureText(std::exception_ptr error)
{
    if (!error)
        return QString();
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return failureText(e);
    } catch (...) {
        return QStringLiteral("Unbekannter Fehler.");
    }
}

namespace http {

namespace {

// Media type (lower case) and charset parameter of a Content-Type value.
struct ContentType {
    QByteArray mediaType;
    std::optional<QByteArray> charset;
};

ContentType parseContentType(const QByteArray &value)
{
    ContentType result;
    const QList<QByteArray> parts = value.split(';');
    result.mediaType = parts.value(0).trimmed().toLower();
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray param = parts.at(i).trimmed();
        const qsizetype eq = param.indexOf('=');
        if (eq < 0 || param.left(eq).trimmed().toLower() != "charset")
            continue;
        QByteArray charset = param.mid(eq + 1).trimmed();
        // The size test keeps a lone quote character, which both starts and ends with a quote,
        // from being taken for a quoted value.
        if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"'))
            charset = charset.mid(1, charset.size() - 2);
        result.charset = charset;
        break;
    }
    return result;
}

// Deepest nesting of arrays and objects, counted outside string literals;
// stops counting once the limit is passed.
bool nestsDeeperThan(const QByteArray &utf8, int limit)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : utf8) {
        if (inString) {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string and brackets behind it stay uncounted.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            if (++depth > limit)
                return true;
            break;
        case ']':
        case '}':
            --depth;
            break;
        default:
            break;
        }
    }
    return false;
}

QString invalidAnswer(int status)
{
    return QStringLiteral("Ungueltige Antwort vom Server (%1).").arg(status);
}

} // namespace

std::optional<QString> bodyText(const HttpResponse &response)
{
    const ContentType type =
        parseContentType(headerValue(response.headers, "Content-Type").value_or(QByteArray()));

    QStringDecoder decoder;
    if (type.charset)
        decoder = QStringDecoder(type.charset->constData());
    if (!decoder.isValid()) {
        decoder = QStringDecoder(type.mediaType == "application/json" && !type.charset
                                     ? QStringConverter::Utf8
                                     : QStringConverter::Latin1);
    }
    // Assigning to a QString runs the conversion; decode() itself returns a lazy object, so
    // hasError() has to be asked after this line.
    QString text = decoder.decode(response.body);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<Json> parseJson(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // Runs before parsing so that a value that is too deep is not even built: 512 nested arrays
    // pass, 513 do not.
    if (nestsDeeperThan(utf8, kMaxJsonDepth))
        return std::nullopt;
    Json value = Json::parse(utf8.cbegin(), utf8.cend(), nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

Json decodeEnvelope(const HttpResponse &response)
{
    std::optional<Json> envelope;
    if (const std::optional<QString> text = bodyText(response))
        envelope = parseJson(*text);
    if (!envelope || !envelope->is_object())
        throw ApiException(invalidAnswer(response.status), response.status);

    // Only the JSON value true means success; {"ok":1} or a missing "ok" falls through to the
    // refusal below, even with status 200.
    const auto ok = envelope->find("ok");
    if (ok != envelope->end() && ok->is_boolean() && ok->get<bool>()) {
        const auto data = envelope->find("data");
        if (data == envelope->end() || data->is_null())
            return Json::object();
        if (!data->is_object())
            throw ResultFormatException(
                QStringLiteral("Die Antwort des Servers hat ein unerwartetes Format (\"data\")."));
        return std::move(*data);
    }

    const auto error = envelope->find("error");
    if (error == envelope->end() || error->is_null())
        throw ApiException(QStringLiteral("Unbekannter Fehler."), response.status);
    if (error->is_string())
        throw ApiException(QString::fromStdString(error->get<std::string>()), response.status);
    // An error that is not text is shown as its JSON, so {"code":7} becomes the message
    // {"code":7}.
    throw ApiException(QString::fromStdString(error->dump()), response.status);
}

} // namespace http
} // namespace aktenhort
