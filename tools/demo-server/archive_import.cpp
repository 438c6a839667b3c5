/*
 * Turns the files of an archive into documents of the store, reading the archive once from front
 * to back. Each entry passes cheap checks on its header first, then copyEntry streams its content
 * into a store writer, and only a complete copy is committed and recorded as a document. What is
 * left out is counted by reason in the ImportResult instead of failing the import. Three running
 * totals (entries, bytes written, bytes scanned) are held against ImportLimits. Documents recorded
 * before a stop or an exception stay in the store.
 */
#include "archive_import.h"

#include "refusal.h"
#include "text_util.h"
#include "upload_limits.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <memory>
#include <set>

namespace demo {

namespace {

using ArchivePtr = std::unique_ptr<struct archive, decltype(&archive_read_free)>;

const std::string kUnreadable =
    "Die Datei ist kein lesbares Archiv. Unterstützt werden ZIP, TAR.GZ, TGZ und RAR.";

// Names from old ZIP tools come in a legacy code page; Latin-1 keeps them readable.
std::string latin1ToUtf8(const std::string &text)
{
    std::string out;
    // The byte must be unsigned, or values from 0x80 up would be negative where char is signed and
    // pass as ASCII. The ü, 0xFC, becomes 0xC0 | 3 = 0xC3 and 0x80 | 0x3C = 0xBC.
    for (unsigned char c : text) {
        if (c < 0x80) {
            out += char(c);
        } else {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Falls back from the UTF-8 name to the raw bytes, and reads those as Latin-1 if they are not
// valid UTF-8. An empty result means the entry has no usable name, and importArchive then skips
// it.
std::string entryName(struct archive_entry *entry)
{
    const char *utf8 = archive_entry_pathname_utf8(entry);
    std::string path =
        utf8 ? utf8 : (archive_entry_pathname(entry) ? archive_entry_pathname(entry) : "");
    if (!isValidUtf8(path))
        path = latin1ToUtf8(path);
    std::string name = baseName(path);
    // Works byte by byte without harming UTF-8, whose multi-byte characters consist of bytes from
    // 0x80 up.
    for (char &c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '_';
    // Measured in bytes after the conversion, which can lengthen a name. A name that is too long
    // is dropped, not cut.
    return name.size() > kMaxFileNameBytes ? std::string() : name;
}

// Failed concerns this entry alone and the next can still be read; after Fatal the reader cannot
// go on.
enum class Copy { Done, TooLarge, Failed, Fatal };

// Copies one entry's content into the store, stopping before it passes `limit` bytes.
Copy copyEntry(struct archive *reader, FileStore::Writer &writer, std::int64_t limit)
{
    char buffer[64 * 1024];
    for (;;) {
        const la_ssize_t n = archive_read_data(reader, buffer, sizeof buffer);
        if (n == 0)
            return Copy::Done;
        if (n < 0)
            return n == ARCHIVE_FATAL ? Copy::Fatal : Copy::Failed;
        // Tested before appending, so the writer never holds more than the limit. With a limit of
        // 100 bytes and 90 written, a block of 20 is refused, while one of 10 still fits.
        if (writer.size() + n > limit)
            return Copy::TooLarge;
        // A failed write is the store's trouble, not the entry's, so it ends the import instead of
        // counting as a skip.
        if (!writer.append(buffer, static_cast<std::size_t>(n)))
            throw std::runtime_error("cannot write imported content");
    }
}

} // namespace

bool isBlockedFileName(const std::string &name)
{
    // Looked up by exact match, so extensionOf has to yield lower case without the dot.
    static const std::set<std::string> blocked = {
        "exe", "bat", "cmd", "sh",  "com", "msi", "js",  "vbs", "ps1", "scr",
        "pif", "cpl", "hta", "wsf", "jar", "msc", "lnk", "reg", "dll",
    };
    return blocked.count(extensionOf(name)) > 0;
}

ImportResult importArchive(const std::filesystem::path &archive, Store &store,
                           std::optional<std::int64_t> folderId, std::int64_t userId,
                           const ImportLimits &limits)
{
    // Checked before the archive is opened; without a folderId there is nothing to check.
    if (folderId && !store.folder(*folderId))
        throw Refusal(404, "Der Zielordner existiert nicht (mehr).");

    // The deleter frees the reader on every way out, including the exceptions thrown below.
    ArchivePtr reader(archive_read_new(), &archive_read_free);
    archive_read_support_format_zip(reader.get());
    archive_read_support_format_tar(reader.get());
    archive_read_support_format_gnutar(reader.get());
    archive_read_support_format_rar(reader.get());
    archive_read_support_format_rar5(reader.get());
    // The filters undo the compression wrapped around a TAR; a plain TAR needs none.
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_filter_bzip2(reader.get());
    archive_read_support_filter_xz(reader.get());
    if (archive_read_open_filename(reader.get(), archive.c_str(), 64 * 1024) != ARCHIVE_OK)
        throw Refusal(400, kUnreadable);

    ImportResult result;
    bool anyEntry = false;
    bool limitReached = false; // from then on entries are only counted
    int entries = 0;
    std::int64_t written = 0;
    std::int64_t scanned = 0;
    for (;;) {
        struct archive_entry *entry = nullptr;
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        // A mere warning still delivers a usable header and goes on. Worse is refused when no
        // entry has been read yet; later it ends the loop and keeps what was imported. An archive
        // that ends at once gives a result of zeros.
        if (status < ARCHIVE_WARN) {
            if (!anyEntry)
                throw Refusal(400, kUnreadable);
            result.incomplete = true;
            break;
        }
        anyEntry = true;

        const auto type = archive_entry_filetype(entry);
        if (type == AE_IFDIR)
            continue; // folders of the archive are structure, not content
        const bool sizeKnown = archive_entry_size_is_set(entry);
        // An undeclared size counts as 0 for now; the bytes actually copied are added to scanned
        // after the copy.
        const std::int64_t size =
            sizeKnown ? std::max<la_int64_t>(archive_entry_size(entry), 0) : 0;
        // Comes before the skip checks because passed-over content has to be unpacked as well.
        scanned += size;
        if (scanned > limits.scannedBytes) {
            ++result.skippedOther;
            result.incomplete = true;
            break;
        }
        // The test of limitReached comes first, so entries stops growing once a limit is hit. With
        // a limit of 1000, the 1001st entry sets it.
        if (limitReached || ++entries > limits.entries) {
            limitReached = true;
            ++result.skippedOther;
            continue;
        }
        const std::string name = entryName(entry);
        // A hard link names another entry's content, so it is left out although its type may be
        // that of a regular file.
        if (type != AE_IFREG || archive_entry_hardlink(entry) || name.empty() ||
            isBlockedFileName(name)) {
            ++result.skippedType;
            continue;
        }
        if (archive_entry_is_encrypted(entry)) {
            ++result.skippedOther;
            continue;
        }
        // Saves the copying when the header already tells; content longer than declared, or of
        // undeclared size, is caught by copyEntry.
        if (sizeKnown && size > kMaxUploadBytes) {
            ++result.skippedSize;
            continue;
        }
        // With 1024 MiB allowed and 1000 written, 24 are left. An entry declaring 30 then sets
        // limitReached, and smaller ones after it are not tried.
        const std::int64_t room = limits.writtenBytes - written;
        if (sizeKnown && size > room) {
            limitReached = true;
            ++result.skippedOther;
            continue;
        }

        FileStore::Writer writer(store.files());
        const Copy copied = copyEntry(reader.get(), writer, std::min(kMaxUploadBytes, room));
        if (!sizeKnown)
            scanned += writer.size();
        if (copied == Copy::TooLarge) {
            // The copy ran under the smaller of the two limits. If that was the room left, the
            // whole import is at its end; otherwise just this file is too large.
            if (room < kMaxUploadBytes) {
                limitReached = true;
                ++result.skippedOther;
            } else {
                ++result.skippedSize;
            }
            continue;
        }
        if (copied != Copy::Done) {
            ++result.skippedOther;
            if (copied == Copy::Fatal) {
                result.incomplete = true; // later entries cannot be reached
                break;
            }
            continue;
        }
        // Skipped and broken-off copies do not use up the allowance.
        written += writer.size();
        NewDocument document;
        document.folderId = folderId;
        document.filename = name;
        document.file = writer.commit();
        document.uploadedBy = userId;
        // commit() has already put the content into the store, so a failed record must take it
        // away again, or a file without a document would remain.
        try {
            store.addDocument(document);
        } catch (...) {
            store.files().remove(document.file.storageName);
            throw;
        }
        ++result.imported;
    }
    result.incomplete = result.incomplete || limitReached;
    return result;
}

} // namespace demo
