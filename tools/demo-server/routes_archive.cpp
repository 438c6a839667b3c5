// POST /mobile/dokumente/import-archiv: a multipart upload of an archive that
// is streamed to a temporary file and unpacked into a folder.
#include "demo_server.h"

#include "archive_import.h"
#include "crypto.h"
#include "http_support.h"
#include "refusal.h"
#include "upload_limits.h"

#include <charconv>
#include <cstdio>
#include <filesystem>

namespace demo {

namespace {

// A temporary file inside the store's own folder, removed when dropped.
class TempFile {
public:
    explicit TempFile(const std::filesystem::path &folder)
        : m_path(folder / (crypto::randomToken(16) + ".archive"))
    {
        m_file = std::fopen(m_path.c_str(), "wbx");
    }
    ~TempFile()
    {
        close();
        std::error_code ignored;
        std::filesystem::remove(m_path, ignored);
    }
    bool write(const char *data, std::size_t length)
    {
        return m_file && std::fwrite(data, 1, length, m_file) == length;
    }
    bool close()
    {
        const bool ok = m_file && std::fclose(m_file) == 0;
        m_file = nullptr;
        return ok;
    }
    const std::filesystem::path &path() const { return m_path; }

private:
    std::filesystem::path m_path;
    std::FILE *m_file = nullptr;
};

std::optional<std::int64_t> folderIdField(const std::string &text)
{
    if (text.empty())
        return std::nullopt;
    std::int64_t value = 0;
    const auto [ptr, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || ptr != text.data() + text.size())
        throw Refusal(400, "Das Feld „folder_id“ muss eine ganze Zahl sein.");
    return value;
}

} // namespace

void DemoServer::addArchiveRoutes()
{
    m_http->Post(kArchiveImportPath, [this](const httplib::Request &req, httplib::Response &res,
                                            const httplib::ContentReader &reader) {
        // The body is read to its end also for a request that is refused, so
        // the connection stays in step; it is written to disk only for a
        // signed-in user. A chunked body has no length to check beforehand:
        // every byte is counted here.
        const bool signedIn = authenticate(req).has_value();
        std::optional<TempFile> archive;
        bool sawArchive = false;
        bool writeFailed = false;
        bool fieldTooLong = false;
        std::int64_t received = 0;
        const auto withinLimit = [&](std::size_t length) {
            received += static_cast<std::int64_t>(length);
            return received <= kMaxArchiveUploadBytes;
        };
        std::string folderField;
        std::string currentPart;
        bool complete = false;
        if (req.is_multipart_form_data()) {
            complete = reader(
                [&](const httplib::MultipartFormData &part) {
                    currentPart = part.name;
                    if (part.name == "archive_file" && !sawArchive) {
                        sawArchive = true;
                        if (signedIn)
                            archive.emplace(m_store.files().tempFolder());
                    }
                    return true;
                },
                [&](const char *data, std::size_t length) {
                    if (currentPart == "archive_file" && archive)
                        writeFailed = writeFailed || !archive->write(data, length);
                    else if (currentPart == "folder_id") {
                        fieldTooLong = fieldTooLong || folderField.size() + length > 32;
                        if (!fieldTooLong)
                            folderField.append(data, length);
                    }
                    return withinLimit(length);
                });
        } else {
            complete =
                reader([&](const char *, std::size_t length) { return withinLimit(length); });
        }

        respond(req, res, true, [&](const std::optional<User> &user) {
            if (received > kMaxArchiveUploadBytes)
                throw Refusal(413, kArchiveTooLargeMessage);
            // A cut-off or cancelled upload imports nothing: what arrived of
            // it may well be a readable archive with fewer entries.
            if (!complete)
                throw Refusal(400, "Das Archiv ist nicht vollständig angekommen. Es wurde nichts"
                                   " importiert.");
            if (!req.is_multipart_form_data() || !sawArchive)
                throw Refusal(400, "Bitte ein Archiv im Feld „archive_file“ senden.");
            if (fieldTooLong)
                throw Refusal(400, "Das Feld „folder_id“ muss eine ganze Zahl sein.");
            if (!archive || writeFailed || !archive->close())
                throw std::runtime_error("cannot store the uploaded archive");
            const ImportResult result =
                importArchive(archive->path(), m_store, folderIdField(folderField), user->id);
            m_console.line(
                "Archiv entpackt: " + std::to_string(result.imported) + " importiert, " +
                std::to_string(result.skippedType + result.skippedSize + result.skippedOther) +
                " übersprungen" + (result.incomplete ? ", nicht vollständig" : ""));
            Json data = Json::object();
            data["imported"] = result.imported;
            data["skipped_type"] = result.skippedType;
            data["skipped_size"] = result.skippedSize;
            data["skipped_other"] = result.skippedOther;
            data["incomplete"] = result.incomplete;
            sendData(res, data);
        });
        if (!complete)
            closeAfterAnswer(res); // the rest of the body is still unread
    });
}

} // namespace demo
