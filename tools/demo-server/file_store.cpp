/*
 * Keeps content as files under generated names and makes each one appear whole or not at all. A
 * Writer fills a ".part" file in tmp, and commit() renames it into files; write() does the same in
 * one go. If a Writer is destroyed without a commit, its temporary file goes with it.
 */
#include "file_store.h"

#include "crypto.h"

#include <stdexcept>
#include <system_error>

namespace demo {

namespace fs = std::filesystem;

FileStore::FileStore(fs::path root) : m_root(std::move(root))
{
    fs::create_directories(m_root / "files");
    fs::create_directories(m_root / "tmp");
    // Left-overs of an interrupted upload.
    std::error_code ignored;
    // Everything in tmp goes, so no second FileStore may be writing below the same root at this
    // moment.
    for (const auto &entry : fs::directory_iterator(m_root / "tmp", ignored))
        fs::remove_all(entry.path(), ignored);
}

StoredFile FileStore::write(std::string_view bytes)
{
    Writer writer(*this);
    if (!writer.append(bytes.data(), bytes.size()))
        throw std::runtime_error("cannot write document content");
    return writer.commit();
}

fs::path FileStore::pathOf(const std::string &storageName) const
{
    // Storage names are generated hex; anything else never names a file here.
    if (storageName.empty() ||
        storageName.find_first_not_of("0123456789abcdef") != std::string::npos)
        throw std::runtime_error("invalid storage name");
    return m_root / "files" / storageName;
}

void FileStore::remove(const std::string &storageName) noexcept
{
    try {
        std::error_code ignored;
        fs::remove(pathOf(storageName), ignored);
    } catch (const std::exception &) {
    }
}

// m_tempPath is built from m_name, so m_name must stay declared before it in the class.
FileStore::Writer::Writer(FileStore &store)
    : m_store(store), m_name(crypto::randomToken(16)),
      m_tempPath(store.tempFolder() / (m_name + ".part"))
{
    // The "x" makes fopen fail if the file exists, rather than overwrite it.
    m_file = std::fopen(m_tempPath.c_str(), "wbx");
    if (!m_file)
        throw std::runtime_error("cannot create " + m_tempPath.string());
}

FileStore::Writer::~Writer()
{
    if (m_file) {
        std::fclose(m_file);
        std::error_code ignored;
        fs::remove(m_tempPath, ignored);
    }
}

bool FileStore::Writer::append(const char *data, std::size_t length)
{
    if (!m_file || (length > 0 && std::fwrite(data, 1, length, m_file) != length))
        return false;
    m_size += static_cast<std::int64_t>(length);
    return true;
}

StoredFile FileStore::Writer::commit()
{
    if (!m_file)
        throw std::runtime_error("file already committed");
    // Buffered bytes may fail to reach the disk only now, for instance when it is full, so the
    // result decides whether the file is kept.
    const bool flushed = std::fflush(m_file) == 0;
    std::fclose(m_file);
    // Null marks the Writer as finished: append() then returns false, a second commit() throws and
    // the destructor leaves the file alone.
    m_file = nullptr;
    std::error_code error;
    if (flushed)
        fs::rename(m_tempPath, m_store.pathOf(m_name), error);
    if (!flushed || error) {
        // The destructor no longer cleans up once m_file is null, so the temporary file is removed
        // here.
        fs::remove(m_tempPath, error);
        throw std::runtime_error("cannot store document content");
    }
    return StoredFile{m_name, m_size};
}

} // namespace demo
