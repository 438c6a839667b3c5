// Uploads, versions and the member list.
#include "demo_server.h"

#include "crypto.h"
#include "http_support.h"
#include "records.h"
#include "refusal.h"
#include "text_util.h"
#include "upload_limits.h"

#include <algorithm>

namespace demo {

namespace {

// The name is trimmed and reduced by baseName before the checks, so they apply to what is actually
// stored. The length limit counts bytes.
std::string checkedFileName(const Json &body)
{
    const std::string name = baseName(trim(requireText(body, "name")));
    if (name.empty())
        throw Refusal(400, "Der Dateiname fehlt.");
    if (name.size() > kMaxFileNameBytes)
        throw Refusal(400, "Der Dateiname ist zu lang.");
    // Unsigned, so that the bytes of umlauts, which are 0x80 and above, aren't negative and
    // mistaken for control characters.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f)
            throw Refusal(400, "Der Dateiname enthält unzulässige Zeichen.");
    return name;
}

// Decodes "data" after checking its size, so an oversized upload is refused
// before it is decoded.
std::string checkedContent(const Json &body)
{
    const std::string data = requireText(body, "data");
    if (crypto::base64DecodedSize(data) > kMaxUploadBytes)
        throw Refusal(413, kTooLargeMessage);
    auto bytes = crypto::base64Decode(data);
    if (!bytes)
        throw Refusal(400, "Der Dateiinhalt ist kein gültiges Base64.");
    // Moved explicitly because returning a part of the optional would otherwise copy the whole
    // upload.
    return std::move(*bytes);
}

// Reduces missing, empty and blank text to one case, so a description or note is either absent or
// has visible content.
std::optional<std::string> trimmedOrNone(const std::optional<std::string> &text)
{
    if (!text)
        return std::nullopt;
    std::string trimmed = trim(*text);
    if (trimmed.empty())
        return std::nullopt;
    return trimmed;
}

} // namespace

void DemoServer::addUploadRoutes()
{
    // All fields are checked before the file is written, since a refusal after that point would
    // leave a file that no document refers to. Keep new checks above the write.
    m_http->Post(
        "/mobile/dokumente", signedIn([this](Call &call) {
            const Json body = parseObject(call.req.body);
            NewDocument document;
            document.filename = checkedFileName(body);
            document.visibility = requireText(body, "visibility");
            if (document.visibility != "all" && document.visibility != "admin" &&
                document.visibility != "selected")
                throw Refusal(400, "Unbekannte Sichtbarkeit „" + document.visibility + "“.");
            document.folderId = optionalInteger(body, "folder_id");
            document.description = trimmedOrNone(optionalText(body, "description"));
            // An empty password means no protection. The download route likewise treats an empty
            // password as not given, so a hash of one could never be matched there.
            if (const auto password = optionalText(body, "doc_password");
                password && !password->empty())
                document.passwordHash = crypto::hashPassword(*password);
            // "visible_users" is read only for this visibility and ignored for the other two.
            if (document.visibility == "selected") {
                document.viewers = integerList(body, "visible_users");
                // One unknown id, or a member without an account, refuses the whole upload and is
                // named in the message.
                for (std::int64_t id : document.viewers) {
                    const auto viewer = m_store.user(id);
                    if (!viewer || !viewer->hasAccount())
                        throw Refusal(400,
                                      "Unbekanntes Mitglied (Nr. " + std::to_string(id) + ").");
                }
            }
            // Taken from the session, not from the body, so nobody can upload in another user's
            // name.
            document.uploadedBy = call.user.id;
            if (document.folderId && !m_store.folder(*document.folderId))
                throw Refusal(404, "Der Zielordner existiert nicht (mehr).");

            // checkedContent runs first, so content that is too large or undecodable is refused
            // before a file is created.
            document.file = m_store.files().write(checkedContent(body));
            std::int64_t id = 0;
            // File and record are stored in two separate steps. If the record fails, the new file
            // is removed again, and the bare throw passes the original error on unchanged.
            try {
                id = m_store.addDocument(document);
            } catch (...) {
                m_store.files().remove(document.file.storageName);
                throw;
            }
            m_console.line("Hochgeladen: " + document.filename + " von " + call.user.displayName());
            // Read back from the store by its new id, because the NewDocument filled in above
            // doesn't carry that id.
            sendData(call.res, documentJson(*m_store.document(id)));
        }));

    m_http->Post(R"(/mobile/dokumente/(\d+)/versions)", signedIn([this](Call &call) {
                     const auto document = m_store.visibleDocument(pathId(call.req), call.user);
                     if (!document)
                         throw Refusal(404, "Das Dokument existiert nicht (mehr).");
                     // No document password is asked: the call carries none,
                     // and only those who may change the document get here.
                     if (!mayChange(call.user, *document))
                         throw Refusal(403, "Nur Administratoren und wer das Dokument hochgeladen"
                                            " hat, dürfen neue Versionen hochladen.");
                     // Parsed only after visibility and the right to change are settled, so the
                     // body with its encoded file isn't processed for users who will be refused.
                     const Json body = parseObject(call.req.body);
                     const std::string name = checkedFileName(body);
                     const auto note = trimmedOrNone(optionalText(body, "note"));
                     const StoredFile file = m_store.files().write(checkedContent(body));
                     std::int64_t number = 0;
                     // Same clean-up as for a new document: without a version record the file just
                     // written would be left behind.
                     try {
                         number = m_store.addVersion(document->id, name, file, note, call.user.id);
                     } catch (...) {
                         m_store.files().remove(file.storageName);
                         throw;
                     }
                     Json data = Json::object();
                     data["version"] = number;
                     data["document"] = documentJson(*m_store.document(document->id));
                     sendData(call.res, data);
                 }));

    m_http->Get(R"(/mobile/dokumente/(\d+)/versions)", signedIn([this](Call &call) {
                    // Seeing the document is enough to list its versions; mayChange is needed only
                    // for adding one.
                    const auto document = m_store.visibleDocument(pathId(call.req), call.user);
                    if (!document)
                        throw Refusal(404, "Das Dokument existiert nicht (mehr).");
                    Json data = Json::object();
                    data["document_id"] = document->id;
                    data["versions"] = Json::array();
                    for (const Version &version : m_store.versions(document->id))
                        data["versions"].push_back(versionJson(version));
                    sendData(call.res, data);
                }));

    // The organisation's members; "status=nur_accounts" keeps those who can
    // sign in, the only ones a document can be shown to.
    m_http->Get(
        "/mobile/mitglieder", signedIn([this](Call &call) {
            // Any other value, or none, lists all members.
            const bool accountsOnly = call.req.get_param_value("status") == "nur_accounts";
            const std::int64_t limit = integerParam(call.req, "limit").value_or(200);
            if (limit < 1 || limit > 1000)
                throw Refusal(400, "Der Parameter „limit“ muss zwischen 1 und 1000 liegen.");
            std::vector<User> members = m_store.users();
            // Filtered before the total is taken, so "total" counts only the members that match.
            std::erase_if(members, [&](const User &u) { return accountsOnly && !u.hasAccount(); });
            // Members with equal sort keys keep the order in which the store returned them, so
            // repeated calls give the same list.
            std::stable_sort(members.begin(), members.end(), [](const User &a, const User &b) {
                return sortKey(a.displayName()) < sortKey(b.displayName());
            });
            Json data = Json::object();
            data["members"] = Json::array();
            // Counts the matches before the limit cuts the list: 250 members with a limit of 200
            // give a total of 250 and 200 entries.
            data["total"] = members.size();
            for (std::size_t i = 0; i < members.size() && i < static_cast<std::size_t>(limit); ++i)
                data["members"].push_back(memberJson(members[i]));
            sendData(call.res, data);
        }));
}

} // namespace demo
