// The listing, folders, deleting and downloading below /mobile/dokumente.
#include "demo_server.h"

#include "crypto.h"
#include "http_support.h"
#include "records.h"
#include "refusal.h"
#include "text_util.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

namespace demo {

namespace {

// Counted in bytes, not characters: "ä" takes two bytes in UTF-8, so 100 of them fill the limit.
constexpr std::size_t kMaxFolderNameBytes = 200;

// Works byte by byte, so a UTF-8 character becomes one escape per byte: "ä" is C3 A4 and turns
// into "%C3%A4".
std::string percentEncode(const std::string &text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    // The bytes must be unsigned: std::isalnum is undefined for negative values, and a negative c
    // >> 4 would index outside the hex table.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Names the file for "save as" in a browser; the client ignores it.
std::string contentDisposition(const std::string &filename)
{
    // Plain fallback for readers that don't know filename*. Quotes and backslashes would break the
    // quoted string, so they become "_", as does each byte outside printable ASCII; "ä" therefore
    // gives two underscores. The exact name follows percent-encoded.
    std::string ascii;
    for (unsigned char c : filename)
        ascii += (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') ? char(c) : '_';
    return "attachment; filename=\"" + ascii + "\"; filename*=UTF-8''" + percentEncode(filename);
}

// The unsigned loop variable lets UTF-8 bytes from 0x80 upward pass; as signed characters they
// would be negative and count as control characters.
bool hasControlCharacters(const std::string &text)
{
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f)
            return true;
    return false;
}

} // namespace

void DemoServer::addDocumentRoutes()
{
    m_http->Get("/mobile/dokumente", signedIn([this](Call &call) {
                    const std::int64_t limit = integerParam(call.req, "limit").value_or(200);
                    const std::int64_t offset = integerParam(call.req, "offset").value_or(0);
                    if (limit < 1 || limit > 1000)
                        throw Refusal(400,
                                      "Der Parameter „limit“ muss zwischen 1 und 1000 liegen.");
                    if (offset < 0)
                        throw Refusal(400, "Der Parameter „offset“ darf nicht negativ sein.");
                    // An absent folder_id stays an empty optional and is handed to the store as it
                    // is; "ordner_info" is then null.
                    const auto folderId = integerParam(call.req, "folder_id");
                    std::optional<Folder> folder;
                    // The assignment inside the condition is intended: the folder is looked up
                    // only if an id was given, and the result is kept for "ordner_info" below.
                    if (folderId && !(folder = m_store.folder(*folderId)))
                        throw Refusal(404, "Der Ordner existiert nicht (mehr).");

                    Json data = Json::object();
                    data["ordner"] = Json::array();
                    for (const Folder &child : m_store.subfolders(folderId))
                        data["ordner"].push_back(folderJson(child));
                    // Unlike the subfolders, the documents are queried with the signed-in user, so
                    // the result can depend on who asks.
                    const auto page = m_store.documents(folderId, call.user, limit, offset);
                    data["dokumente"] = Json::array();
                    for (const Document &document : page.documents)
                        data["dokumente"].push_back(documentJson(document));
                    data["ordner_info"] = folder ? folderJson(*folder) : Json(nullptr);
                    // Comes from the store's page result, not from the number of documents in this
                    // answer.
                    data["total"] = page.total;
                    data["limit"] = limit;
                    data["offset"] = offset;
                    sendData(call.res, data);
                }));

    m_http->Post("/mobile/dokumente/ordner", signedIn([this](Call &call) {
                     const Json body = parseObject(call.req.body);
                     // Trimmed first, so that the checks below judge the name exactly as it will
                     // be stored.
                     const std::string name = trim(requireText(body, "name"));
                     if (name.empty())
                         throw Refusal(400, "Bitte einen Ordnernamen eingeben.");
                     if (name.size() > kMaxFolderNameBytes)
                         throw Refusal(400, "Der Ordnername ist zu lang.");
                     if (hasControlCharacters(name))
                         throw Refusal(400, "Der Ordnername enthält unzulässige Zeichen.");
                     // The parent is not checked here; an id that doesn't exist is left for
                     // createFolder to deal with.
                     const Folder folder = m_store.createFolder(
                         name, optionalInteger(body, "parent_id"), call.user.id);
                     sendData(call.res, folderJson(folder));
                 }));

    m_http->Delete(R"(/mobile/dokumente/ordner/(\d+))", signedIn([this](Call &call) {
                       // The role is checked before the id is looked at, so other users get the
                       // same 403 whether or not the folder exists.
                       if (!call.user.isAdmin())
                           throw Refusal(403, "Nur Administratoren dürfen Ordner löschen.");
                       m_store.deleteFolder(pathId(call.req));
                       sendData(call.res, Json::object());
                   }));

    m_http->Delete(R"(/mobile/dokumente/(\d+))", signedIn([this](Call &call) {
                       // Visibility comes before the right to delete: a document hidden from the
                       // user gets the same 404 as a missing one, and the 403 below appears only
                       // for documents the user may see.
                       const auto document = m_store.visibleDocument(pathId(call.req), call.user);
                       if (!document)
                           throw Refusal(404, "Das Dokument existiert nicht (mehr).");
                       if (!mayChange(call.user, *document))
                           throw Refusal(403,
                                         "Nur Administratoren und wer das Dokument hochgeladen hat,"
                                         " dürfen es löschen.");
                       m_store.deleteDocument(document->id);
                       sendData(call.res, Json::object());
                   }));

    m_http->Get(
        R"(/mobile/dokumente/(\d+)/download)", signedIn([this](Call &call) {
            const auto document = m_store.visibleDocument(pathId(call.req), call.user);
            if (!document)
                throw Refusal(404, "Das Dokument existiert nicht (mehr).");
            // The two statuses let a client tell "ask for a password" (401) from "that one was
            // wrong" (403). An empty password counts as not given.
            if (document->passwordHash) {
                const std::string password = queryValue(call.req, "doc_password");
                if (password.empty())
                    throw Refusal(401, "Dieses Dokument ist mit einem Passwort geschützt.");
                if (!crypto::verifyPassword(password, *document->passwordHash))
                    throw Refusal(403, "Falsches Dokument-Passwort.");
            }
            const auto path = m_store.files().pathOf(document->storageName);
            // Shared ownership keeps the file open after this handler returns, because the content
            // provider below runs later and holds a copy. A shared_ptr calls its deleter even for
            // a null pointer, hence the test before fclose.
            std::shared_ptr<std::FILE> file(std::fopen(path.c_str(), "rb"), [](std::FILE *f) {
                if (f)
                    std::fclose(f);
            });
            // A record without its file is a fault of the server's data, not of the request, so
            // this is a plain runtime_error and no Refusal.
            if (!file)
                throw std::runtime_error("content of document " + std::to_string(document->id) +
                                         " is missing");
            const auto size = static_cast<std::size_t>(std::filesystem::file_size(path));
            call.res.set_header("Content-Disposition", contentDisposition(document->filename));
            // The library calls the provider repeatedly until all bytes are sent. Each call
            // delivers at most 64 KiB, so a large file never sits in memory as a whole: 150,000
            // bytes go out as 65,536, 65,536 and 18,928.
            call.res.set_content_provider(
                size, document->mimeType,
                [file](std::size_t offset, std::size_t length, httplib::DataSink &sink) {
                    std::vector<char> buffer(std::min<std::size_t>(length, 64 * 1024));
                    // The caller decides the offset, so every call seeks instead of relying on
                    // where the last read ended.
                    if (fseeko(file.get(), static_cast<off_t>(offset), SEEK_SET) != 0)
                        return false;
                    const std::size_t read =
                        std::fread(buffer.data(), 1, buffer.size(), file.get());
                    // Returning false aborts the transfer. A read of 0 bytes, for example when the
                    // file became shorter after its size was taken, must end this way, as no
                    // progress would be made otherwise.
                    return read > 0 && sink.write(buffer.data(), read);
                });
        }));
}

} // namespace demo
