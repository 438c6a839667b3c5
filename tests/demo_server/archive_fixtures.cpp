/*
 * Turns lists of entries into archive files on disk, by two separate routes. writeArchive passes
 * each entry to libarchive, header first and then data in pieces, so a large run of zeros is never
 * held in memory. writeStoredRar builds the whole file as one string, in which block() puts a
 * checksum before each header, and writes it in one go. Both stop at the first failure they notice
 * and return false, which may leave a partial file behind.
 */
#include "archive_fixtures.h"

#include <archive.h>
#include <archive_entry.h>

#include <zlib.h>

#include <fstream>
#include <memory>

namespace demotest {

bool writeArchive(const std::string &path, ArchiveFormat format,
                  const std::vector<ArchiveEntry> &entries)
{
    // The writer is freed on each way out of the function, including the early returns.
    std::unique_ptr<struct archive, decltype(&archive_write_free)> writer(archive_write_new(),
                                                                          &archive_write_free);
    if (format == ArchiveFormat::Zip) {
        archive_write_set_format_zip(writer.get());
    } else {
        archive_write_set_format_pax_restricted(writer.get());
        // The filter has to be added before the file is opened. It compresses the finished tar
        // stream, so the entries are written the same way with or without it.
        if (format == ArchiveFormat::TarGz)
            archive_write_add_filter_gzip(writer.get());
    }
    if (archive_write_open_filename(writer.get(), path.c_str()) != ARCHIVE_OK)
        return false;

    const std::string zeros(64 * 1024, '\0');
    for (const ArchiveEntry &item : entries) {
        std::unique_ptr<struct archive_entry, decltype(&archive_entry_free)> entry(
            archive_entry_new(), &archive_entry_free);
        archive_entry_set_pathname(entry.get(), item.path.c_str());
        // A fixed time keeps the entries independent of the clock.
        archive_entry_set_mtime(entry.get(), 1700000000, 0);
        switch (item.kind) {
        case ArchiveEntry::Kind::File:
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            archive_entry_set_perm(entry.get(), 0644);
            // The header comes before the data, so the full size must be known here: 5 bytes of
            // content and 100 zeros are announced as 105.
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
            // 100000 zeros are written as 65536 and then 34464 bytes, all from the same buffer.
            const auto chunk = static_cast<std::size_t>(std::min<std::int64_t>(left, zeros.size()));
            if (archive_write_data(writer.get(), zeros.data(), chunk) < 0)
                return false;
            left -= static_cast<std::int64_t>(chunk);
        }
    }
    // Closing writes what is still due, such as the directory at the end of a Zip file. The
    // automatic free would drop an error from this step, so it is done and checked here.
    return archive_write_close(writer.get()) == ARCHIVE_OK;
}

namespace {

// Appends the lowest bytes of the value, least significant first: 0x8000 in two bytes becomes 00
// 80. Higher bytes are dropped, and bytes must not exceed 4, the width of the value.
void putLe(std::string &out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += char((value >> (8 * i)) & 0xff);
}

std::uint32_t crc(const std::string &bytes)
{
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef *>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// A RAR 4 block: the low 16 bits of the CRC-32 of everything after the CRC
// field, then the block itself (layout after the RAR 4 technical note).
std::string block(const std::string &afterCrc)
{
    std::string out;
    putLe(out, crc(afterCrc) & 0xffff, 2);
    return out + afterCrc;
}

} // namespace

bool writeStoredRar(const std::string &path, const std::vector<ArchiveEntry> &entries)
{
    // The length is given because the marker ends in a zero byte, at which a plain C string would
    // stop.
    std::string rar("Rar!\x1a\x07\x00", 7); // marker block
    std::string main;
    main += char(0x73); // archive header
    putLe(main, 0, 2);  // flags
    // The size counts the checksum that block() adds later: 2 + 1 + 2 + 2 + 2 + 4 = 13.
    putLe(main, 13, 2); // header size
    putLe(main, 0, 2);  // reserved
    putLe(main, 0, 4);
    rar += block(main);
    for (const ArchiveEntry &entry : entries) {
        if (entry.kind != ArchiveEntry::Kind::File)
            continue;
        std::string file;
        file += char(0x74);     // file header
        putLe(file, 0x8000, 2); // data follows the header
        // The fixed fields take 32 bytes, checksum included, and the name follows them. A file
        // called a.txt gives 37.
        putLe(file, static_cast<std::uint32_t>(32 + entry.path.size()), 2); // header size
        putLe(file, static_cast<std::uint32_t>(entry.content.size()), 4);   // packed size
        putLe(file, static_cast<std::uint32_t>(entry.content.size()), 4);   // unpacked size
        file += char(0);                                                    // host: MS-DOS
        putLe(file, crc(entry.content), 4);
        putLe(file, 0x58a16000, 4); // DOS date and time
        file += char(20);           // version needed: 2.0
        file += char(0x30);         // method: store
        putLe(file, static_cast<std::uint32_t>(entry.path.size()), 2);
        putLe(file, 0x20, 4); // attributes: archive
        file += entry.path;
        // The content stands outside the block, so the header's checksum does not cover it. It has
        // its own CRC-32 in the header.
        rar += block(file) + entry.content;
    }
    std::string end;
    end += char(0x7b); // end of archive
    putLe(end, 0x4000, 2);
    // This block has only the four common fields, 2 + 1 + 2 + 2 = 7 bytes.
    putLe(end, 7, 2);
    rar += block(end);
    std::ofstream out(path, std::ios::binary);
    out.write(rar.data(), static_cast<std::streamsize>(rar.size()));
    return static_cast<bool>(out);
}

} // namespace demotest
