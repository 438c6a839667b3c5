#pragma once

#include "store.h"

#include <cstdint>
#include <filesystem>
#include <optional>

namespace demo {

struct ImportResult {
    int imported = 0;
    int skippedType = 0;     // programs and scripts, links, devices and the like
    int skippedSize = 0;     // larger than the upload limit
    int skippedOther = 0;    // encrypted or unreadable entries
    bool incomplete = false; // the archive broke off part-way
};

// Unpacks a ZIP, TAR (plain, gzip, bzip2, xz) or RAR archive into a folder as
// documents visible to all. Only the base name of an entry is kept, as the
// document's name; content goes to generated files in the store. An archive
// that cannot be read at all is refused.
ImportResult importArchive(const std::filesystem::path &archive, Store &store,
                           std::optional<std::int64_t> folderId, std::int64_t userId);

// Whether an entry with this name is left out for its type (programs and
// scripts that would run when opened).
bool isBlockedFileName(const std::string &name);

} // namespace demo
