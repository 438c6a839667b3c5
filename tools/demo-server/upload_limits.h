#pragma once

#include <cstdint>
#include <string>

namespace demo {

// The largest document the service takes: 20 MiB, exactly that size included.
constexpr std::int64_t kMaxUploadBytes = 20LL * 1024 * 1024;
constexpr std::size_t kMaxFileNameBytes = 255;
inline const std::string kTooLargeMessage = "Die Datei ist zu groß. Erlaubt sind höchstens 20 MB.";

// The largest request body: a document of 20 MiB travels as Base64 inside
// JSON, about 28 MB.
constexpr std::int64_t kMaxRequestBytes = 32LL * 1024 * 1024;

// The archive import streams its body to disk and may take more.
inline const std::string kArchiveImportPath = "/mobile/dokumente/import-archiv";
constexpr std::int64_t kMaxArchiveUploadBytes = 1024LL * 1024 * 1024;
inline const std::string kArchiveTooLargeMessage =
    "Das Archiv ist zu groß. Erlaubt ist höchstens 1 GB.";

} // namespace demo
