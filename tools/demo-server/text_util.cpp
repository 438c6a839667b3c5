/*
 * Text, file-name and time helpers that keep no state between calls apart from constant lookup
 * tables. Case folding and sort keys share one mapping pass and differ only in which table column
 * they take. A media type is found by reducing a path to its last component, taking the folded
 * extension and looking that up. UTF-8 validation and console output both run on one strict
 * decoder, so they agree on which bytes are malformed. Timestamps travel as 64-bit microsecond
 * counts and are split into calendar fields only for formatting.
 */
#include "text_util.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <optional>

namespace demo {

std::string trim(std::string_view text)
{
    constexpr std::string_view blanks = " \t\r\n\f\v";
    const auto first = text.find_first_not_of(blanks);
    // Empty or all-blank text stops here, so the length computed below always has two valid
    // positions: "  ab " gives first 2, last 3 and length 2.
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(blanks);
    return std::string(text.substr(first, last - first + 1));
}

std::string baseName(std::string_view path)
{
    // Both separators count on every platform, so "a/b\c.txt" gives "c.txt". A path that ends in a
    // separator gives "".
    const auto slash = path.find_last_of("/\\");
    std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
    if (name == "." || name == "..")
        return {};
    return name;
}

namespace {

// Works on UTF-8 bytes without validating them. Lower-case umlauts are in the table too because
// their sort form differs: "Äpfel" and "äpfel" both get the sort key "apfel", and "Straße" gets
// "strasse". Different names can therefore share a sort key.
std::string mapUmlauts(std::string_view text, bool forSorting)
{
    static const std::map<std::string, std::pair<std::string, std::string>> table = {
        // upper case -> (lower case, sort form)
        {"\xC3\x84", {"\xC3\xA4", "a"}},  {"\xC3\x96", {"\xC3\xB6", "o"}},
        {"\xC3\x9C", {"\xC3\xBC", "u"}},  {"\xC3\xA4", {"\xC3\xA4", "a"}},
        {"\xC3\xB6", {"\xC3\xB6", "o"}},  {"\xC3\xBC", {"\xC3\xBC", "u"}},
        {"\xC3\x9F", {"\xC3\x9F", "ss"}},
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Unsigned, because a plain char may be negative for bytes from 0x80 up and would then
        // never equal 0xC3.
        const unsigned char c = text[i];
        if (c == 0xC3 && i + 1 < text.size()) {
            const auto it = table.find(std::string(text.substr(i, 2)));
            if (it != table.end()) {
                out += forSorting ? it->second.second : it->second.first;
                // Skips the second byte of the pair; the loop header skips the first.
                ++i;
                continue;
            }
        }
        // A 0xC3 pair that is not in the table also ends up here, one byte at a time, and passes
        // through unchanged.
        out += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : char(c);
    }
    return out;
}

} // namespace

std::string foldCase(std::string_view text)
{
    return mapUmlauts(text, false);
}

std::string sortKey(std::string_view text)
{
    return mapUmlauts(text, true);
}

std::string extensionOf(std::string_view fileName)
{
    const std::string name = baseName(fileName);
    const auto dot = name.find_last_of('.');
    // A leading dot marks a hidden name, not an extension: ".profile" gives "", while "a.tar.gz"
    // gives "gz".
    if (dot == std::string::npos || dot == 0)
        return {};
    return foldCase(name.substr(dot + 1));
}

std::string mimeTypeFor(std::string_view fileName)
{
    static const std::map<std::string, std::string> types = {
        {"pdf", "application/pdf"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"webp", "image/webp"},
        {"bmp", "image/bmp"},
        {"svg", "image/svg+xml"},
        {"txt", "text/plain"},
        {"md", "text/markdown"},
        {"csv", "text/csv"},
        {"html", "text/html"},
        {"xml", "application/xml"},
        {"json", "application/json"},
        {"doc", "application/msword"},
        {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"xls", "application/vnd.ms-excel"},
        {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"ppt", "application/vnd.ms-powerpoint"},
        {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
        {"odt", "application/vnd.oasis.opendocument.text"},
        {"ods", "application/vnd.oasis.opendocument.spreadsheet"},
        {"zip", "application/zip"},
        {"eml", "message/rfc822"},
    };
    // The keys are lower case and have no dot, which is the form extensionOf returns, so "A.PDF"
    // finds "pdf".
    const auto it = types.find(extensionOf(fileName));
    return it == types.end() ? "application/octet-stream" : it->second;
}

namespace {

// The code point that starts at text[i]; advances i past it. None for a byte
// that does not start a well-formed UTF-8 sequence (i then moves one byte).
std::optional<std::uint32_t> nextCodePoint(std::string_view text, std::size_t &i)
{
    const unsigned char c = text[i++];
    if (c < 0x80)
        return c;
    int extra = 0;
    std::uint32_t code = 0;
    if ((c & 0xE0) == 0xC0) {
        extra = 1;
        code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2;
        code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3;
        code = c & 0x07;
    } else
        return std::nullopt;
    // The index is already past the lead byte, so this checks that all continuation bytes fit
    // before any is read.
    if (i + extra > text.size())
        return std::nullopt;
    for (int k = 0; k < extra; ++k) {
        const unsigned char next = text[i + k];
        if ((next & 0xC0) != 0x80)
            return std::nullopt;
        // Each continuation byte adds six bits: E2 82 AC starts as 0x2, becomes 0x82 and ends as
        // 0x20AC.
        code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF.
    if ((extra == 1 && code < 0x80) || (extra == 2 && code < 0x800) ||
        (extra == 3 && code < 0x10000) || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return std::nullopt;
    // Moves only after every check has passed, so a failed sequence costs one byte and decoding
    // resumes at the very next one.
    i += extra;
    return code;
}

bool isControl(std::uint32_t code)
{
    return code < 0x20 || (code >= 0x7F && code <= 0x9F);
}

} // namespace

bool isValidUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        if (!nextCodePoint(text, i))
            return false;
    }
    return true;
}

std::string printable(std::string_view text, std::size_t maxCharacters)
{
    static const std::string replacement = "\xEF\xBF\xBD"; // U+FFFD
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    std::size_t characters = 0;
    while (i < text.size()) {
        // Tested only while input remains, so with a limit of 3 "abc" stays whole and "abcd"
        // becomes "abc…". The limit counts code points and replacements, not bytes, and the "…"
        // comes on top of it.
        if (characters == maxCharacters) {
            out += "\xE2\x80\xA6"; // …
            break;
        }
        const std::size_t start = i;
        const auto code = nextCodePoint(text, i);
        if (!code || isControl(*code))
            out += replacement;
        else
            out.append(text.substr(start, i - start));
        ++characters;
    }
    return out;
}

std::int64_t nowMicros()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

std::string isoUtc(std::int64_t micros)
{
    // Splits the count into whole seconds and a remainder: 1500000 gives second 1 and the fraction
    // 500000, printed as "00:00:01.500000Z".
    const std::time_t seconds = static_cast<std::time_t>(micros / 1000000);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%06lldZ",
                  parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
                  parts.tm_min, parts.tm_sec, static_cast<long long>(micros % 1000000));
    return buffer;
}

std::string clockTime()
{
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    char buffer[16];
    std::strftime(buffer, sizeof buffer, "%H:%M:%S", &parts);
    return buffer;
}

std::int64_t utcMicros(int year, int month, int day, int hour, int minute, int second)
{
    std::tm parts{};
    // std::tm counts years from 1900 and months from 0, while the day of the month starts at 1.
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    // timegm reads the fields as UTC, whereas mktime would apply the local time zone. 2 January
    // 1970 gives 86400 seconds, hence 86400000000.
    return static_cast<std::int64_t>(timegm(&parts)) * 1000000;
}

} // namespace demo
