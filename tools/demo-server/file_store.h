#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace demo {

// Content as stored: a generated name inside the files folder and its length.
struct StoredFile {
    std::string storageName;
    std::int64_t size = 0;
};

// The folder that holds every document's bytes. File names are generated
// here; no name that came with a request or an archive ever reaches the disk.
class FileStore {
public:
    explicit FileStore(std::filesystem::path root);

    StoredFile write(std::string_view bytes);
    std::filesystem::path pathOf(const std::string &storageName) const;
    void remove(const std::string &storageName) noexcept;
    std::filesystem::path tempFolder() const { return m_root / "tmp"; }

    // Writes a file piece by piece; it appears under its storage name only on
    // commit() and is removed when dropped before that.
    class Writer {
    public:
        explicit Writer(FileStore &store);
        ~Writer();
        Writer(const Writer &) = delete;
        Writer &operator=(const Writer &) = delete;

        bool append(const char *data, std::size_t length);
        std::int64_t size() const { return m_size; }
        StoredFile commit();

    private:
        FileStore &m_store;
        std::string m_name;
        std::filesystem::path m_tempPath;
        std::FILE *m_file = nullptr;
        std::int64_t m_size = 0;
    };

private:
    std::filesystem::path m_root;
};

} // namespace demo
