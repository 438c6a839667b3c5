#pragma once

#include <cstdint>
#include <string>

namespace demo {

// The largest document the service takes: 20 MiB, exactly that size included.
constexpr std::int64_t kMaxUploadBytes = 20LL * 1024 * 1024;
constexpr std::size_t kMaxFileNameBytes = 255;
inline const std::string kTooLargeMessage = "Die Datei ist zu groß. Erlaubt sind höchstens 20 MB.";

} // namespace demo
