#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace demotest {

// One entry of a test archive. A file's content is `content` followed by
// `zeros` zero bytes (so large entries cost little to describe).
struct ArchiveEntry {
    enum class Kind { File, Directory, Symlink };
    std::string path;
    Kind kind = Kind::File;
    std::string content;
    std::int64_t zeros = 0;
    std::string linkTarget;

    static ArchiveEntry file(std::string path, std::string content, std::int64_t zeros = 0)
    {
        return {std::move(path), Kind::File, std::move(content), zeros, {}};
    }
    static ArchiveEntry directory(std::string path)
    {
        return {std::move(path), Kind::Directory, {}, 0, {}};
    }
    static ArchiveEntry symlink(std::string path, std::string target)
    {
        return {std::move(path), Kind::Symlink, {}, 0, std::move(target)};
    }
};

enum class ArchiveFormat { Zip, TarGz, Tar };

// Writes the archive with libarchive; false on any failure. libarchive cannot
// write RAR: writeStoredRar makes one itself.
bool writeArchive(const std::string &path, ArchiveFormat format,
                  const std::vector<ArchiveEntry> &entries);

// A RAR 4 archive whose files are stored uncompressed; only file entries
// (without trailing zeros) are written.
bool writeStoredRar(const std::string &path, const std::vector<ArchiveEntry> &entries);

} // namespace demotest
