#pragma once

#include "store.h"

#include <cstdint>
#include <filesystem>
#include <optional>

namespace demo {

struct ImportResult {
    int imported = 0;
    int skippedType = 0;  // programs and scripts, links, devices and the like
    int skippedSize = 0;  // larger than the upload limit
    int skippedOther = 0; // encrypted or unreadable entries, and those beyond the limits
    // Not all of the archive was looked at: it broke off part-way, or a
    // limit of ImportLimits was reached.
    bool incomplete = false;
};

// What one import may do, so that a small archive cannot fill the store.
// Folders inside the archive do not count as entries.
struct ImportLimits {
    int entries = 1000;
    std::int64_t writtenBytes = 1024LL * 1024 * 1024;
    // Content the import passes over, by the sizes the entries declare,
    // including what it skips: a compressed archive has to be unpacked to
    // reach the next entry. Beyond it, the remaining entries are not counted.
    std::int64_t scannedBytes = 4 * 1024LL * 1024 * 1024;
};

// Unpacks a ZIP, TAR (plain, gzip, bzip2, xz) or RAR archive into a folder as
// documents visible to all. Only the base name of an entry is kept, as the
// document's name; content goes to generated files in the store. An archive
// that cannot be read at all is refused. Once a limit is reached, the
// remaining entries are only counted, as skipped.
ImportResult importArchive(const std::filesystem::path &archive, Store &store,
                           std::optional<std::int64_t> folderId, std::int64_t userId,
                           const ImportLimits &limits = {});

// Whether an entry with this name is left out for its type (programs and
// scripts that would run when opened).
bool isBlockedFileName(const std::string &name);

} // namespace demo
