/*
 * Turns a request body into a checked JSON object and reads typed members out of it, so that bad
 * input leaves as a Refusal with status 400 instead of a parser exception. parseObject() comes
 * first; the readers then look a key up through member() and check its kind before converting it.
 */
#include "json_util.h"

#include "refusal.h"

#include <limits>

namespace demo {

namespace {

[[noreturn]] void wrongKind(const std::string &key, const std::string &kind)
{
    throw Refusal(400, "Das Feld „" + key + "“ muss " + kind + " sein.");
}

// The pointer refers into `object`, so it must not outlive it.
const Json *member(const Json &object, const std::string &key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

// The parser keeps whole numbers above the signed 64-bit range as unsigned;
// read as signed they would wrap to negative ids.
std::int64_t wholeNumber(const Json &value, const std::string &key, const std::string &kind)
{
    // Holds for signed and unsigned whole numbers alike; 3.0 is a float to the parser and is
    // refused.
    if (!value.is_number_integer())
        wrongKind(key, kind);
    // The first value refused is 9223372036854775808; smaller ones stored as unsigned still fit.
    if (value.is_number_unsigned() &&
        value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
        throw Refusal(400, "Das Feld „" + key + "“ enthält eine zu große Zahl.");
    return value.get<std::int64_t>();
}

} // namespace

Json parseObject(const std::string &body)
{
    // With exceptions switched off, broken text yields a discarded value, which the next check
    // catches.
    Json parsed = Json::parse(body, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        throw Refusal(400, "Die Anfrage ist kein gültiges JSON-Objekt.");
    return parsed;
}

std::string requireText(const Json &object, const std::string &key)
{
    const Json *value = member(object, key);
    if (!value)
        throw Refusal(400, "Das Feld „" + key + "“ fehlt.");
    if (!value->is_string())
        wrongKind(key, "ein Text");
    return value->get<std::string>();
}

std::optional<std::string> optionalText(const Json &object, const std::string &key)
{
    const Json *value = member(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        wrongKind(key, "ein Text");
    return value->get<std::string>();
}

std::optional<std::int64_t> optionalInteger(const Json &object, const std::string &key)
{
    const Json *value = member(object, key);
    if (!value)
        return std::nullopt;
    return wholeNumber(*value, key, "eine ganze Zahl");
}

std::vector<std::int64_t> integerList(const Json &object, const std::string &key)
{
    const Json *value = member(object, key);
    std::vector<std::int64_t> result;
    if (!value)
        return result;
    if (!value->is_array())
        wrongKind(key, "eine Liste von Zahlen");
    // A null entry is refused here, although null in place of the whole list gives an empty
    // result.
    for (const Json &entry : *value)
        result.push_back(wholeNumber(entry, key, "eine Liste von Zahlen"));
    return result;
}

} // namespace demo
