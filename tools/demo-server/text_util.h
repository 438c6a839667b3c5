#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace demo {

// Surrounding blanks, tabs and line breaks removed.
std::string trim(std::string_view text);
// The last component of a path with "/" or "\" separators; "" for names that
// are empty, "." or "..".
std::string baseName(std::string_view path);
// Lower case for ASCII and the German umlauts: names that differ only in case
// count as the same folder name.
std::string foldCase(std::string_view text);
// A key that sorts German names as a reader expects (ä with a, ß as ss).
std::string sortKey(std::string_view text);
// The extension after the last dot, lower case, without the dot.
std::string extensionOf(std::string_view fileName);
// The media type for a file name's extension, application/octet-stream else.
std::string mimeTypeFor(std::string_view fileName);
bool isValidUtf8(std::string_view text);
// The text made safe for one console line: control characters (C0, DEL, C1)
// and bytes that are not UTF-8 become U+FFFD; beyond maxCharacters it is cut
// and ends with "…".
std::string printable(std::string_view text, std::size_t maxCharacters = std::string::npos);

// Microseconds since 1970 in UTC.
std::int64_t nowMicros();
// ISO 8601 in UTC with microseconds, e.g. 2024-03-05T13:07:00.000000Z.
std::string isoUtc(std::int64_t micros);
// Local wall-clock time, HH:MM:SS, for console lines.
std::string clockTime();
// Microseconds for a UTC calendar date and time.
std::int64_t utcMicros(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

} // namespace demo
