#include "archive_fixtures.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace demotest {

bool writeArchive(const std::string &path, ArchiveFormat format,
                  const std::vector<ArchiveEntry> &entries)
{
    std::unique_ptr<struct archive, decltype(&archive_write_free)> writer(archive_write_new(),
                                                                          &archive_write_free);
    if (format == ArchiveFormat::Zip) {
        archive_write_set_format_zip(writer.get());
    } else {
        archive_write_set_format_pax_restricted(writer.get());
        archive_write_add_filter_gzip(writer.get());
    }
    if (archive_write_open_filename(writer.get(), path.c_str()) != ARCHIVE_OK)
        return false;

    const std::string zeros(64 * 1024, '\0');
    for (const ArchiveEntry &item : entries) {
        std::unique_ptr<struct archive_entry, decltype(&archive_entry_free)> entry(
            archive_entry_new(), &archive_entry_free);
        archive_entry_set_pathname(entry.get(), item.path.c_str());
        archive_entry_set_mtime(entry.get(), 1700000000, 0);
        switch (item.kind) {
        case ArchiveEntry::Kind::File:
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            archive_entry_set_perm(entry.get(), 0644);
            archive_entry_set_size(entry.get(),
                                   static_cast<la_int64_t>(item.content.size()) + item.zeros);
            break;
        case ArchiveEntry::Kind::Directory:
            archive_entry_set_filetype(entry.get(), AE_IFDIR);
            archive_entry_set_perm(entry.get(), 0755);
            break;
        case ArchiveEntry::Kind::Symlink:
            archive_entry_set_filetype(entry.get(), AE_IFLNK);
            archive_entry_set_perm(entry.get(), 0777);
            archive_entry_set_symlink(entry.get(), item.linkTarget.c_str());
            break;
        }
        if (archive_write_header(writer.get(), entry.get()) != ARCHIVE_OK)
            return false;
        if (item.kind != ArchiveEntry::Kind::File)
            continue;
        if (!item.content.empty() &&
            archive_write_data(writer.get(), item.content.data(), item.content.size()) < 0)
            return false;
        for (std::int64_t left = item.zeros; left > 0;) {
            const auto chunk = static_cast<std::size_t>(std::min<std::int64_t>(left, zeros.size()));
            if (archive_write_data(writer.get(), zeros.data(), chunk) < 0)
                return false;
            left -= static_cast<std::int64_t>(chunk);
        }
    }
    return archive_write_close(writer.get()) == ARCHIVE_OK;
}

} // namespace demotest
