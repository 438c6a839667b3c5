/*
 * Turns calls on the server's /mobile paths into coroutines: each builds a request from the base
 * URL and the current token, sends it and awaits the response. Most then decode the JSON envelope
 * and hand its data to a record reader, while downloads go by the HTTP status. The token is the
 * state the calls share: sign-ins set it, logout() clears it, and it is read when a request is
 * built, so a request under way keeps the one it started with. Sign-ins, logout() and listFolder()
 * use the client again after waiting, so it must outlive them.
 */
#include "api/api_client.h"
#include "api/api_log.h"

#include "http/transport.h"

#include <QSet>


namespace aktenhort {

// The threshold is warning, so the info line in logout() shows only when logging rules enable this
// category.
Q_LOGGING_CATEGORY(lcApi, "aktenhort.api", QtWarningMsg)

namespace {

const std::string kDeviceName = "Windows-Client";

// Gives UTF-8, the encoding JSON text is exchanged in.
std::string text(const QString &value)
{
    return value.toStdString();
}

// The JSON text of body with its "data" member set to the Base64 of bytes,
// made on the network thread: a large document is neither encoded on the UI
// thread nor held more than once beside its Base64 text.
std::unique_ptr<http::RequestBody> base64Body(Json body, QByteArray bytes)
{
    // The lambda owns both values, so they stay valid however long after the calling coroutine's
    // own copies were moved from it runs.
    return http::memoryBody([body = std::move(body), bytes = std::move(bytes)] {
        return jsonWithBase64(body, "data", bytes);
    });
}

// The number as German text writes it, held together by a no-break space.
static_assert(ApiClient::kMaxListingEntries == 100000, "the text below names the cap");
QString tooManyEntries()
{
    return QStringLiteral("Es werden höchstens 100\u00a0000 Einträge je Ordner geladen.");
}

} // namespace

// A token that isUsableToken() refuses is dropped without an error, and the client starts as if
// signed out.
ApiClient::ApiClient(QString baseUrl, std::optional<QString> token) : m_baseUrl(std::move(baseUrl))
{
    // Such a token could end the Authorization header and start another one.
    if (token && isUsableToken(*token))
        m_token = std::move(token);
}

ApiClient::~ApiClient() = default;

// For calls that speak JSON both ways. Downloads and the archive upload take authorizationOnly()
// instead.
HeaderList ApiClient::headers() const
{
    HeaderList list = {{"Content-Type", "application/json"}, {"Accept", "application/json"}};
    list += authorizationOnly();
    return list;
}

HeaderList ApiClient::authorizationOnly() const
{
    // Signed out, the list is empty and the request goes without the header, as a first sign-in
    // must.
    if (!m_token)
        return {};
    return {{"Authorization", "Bearer " + m_token->toUtf8()}};
}

// Leaves body, target and control unset; callers that need them fill them in before http::send().
http::Request ApiClient::request(QByteArray verb, QString path, HeaderList headers) const
{
    http::Request request;
    request.method = std::move(verb);
    request.baseUrl = m_baseUrl;
    request.path = std::move(path);
    request.headers = std::move(headers);
    return request;
}

// Gives the envelope's data object, or throws ApiException or ResultFormatException. Callers rely
// on the throw to learn of a refusal.
Json ApiClient::decode(const HttpResponse &response)
{
    return http::decodeEnvelope(response);
}

// Each awaited task is first given a name. GCC 12 destroys a prvalue
// argument twice when the call stands inside a co_await expression that
// suspends; naming the task keeps arguments out of it.

QCoro::Task<Json> ApiClient::get(QString path)
{
    // The parameters are taken by value because a coroutine may go on after its caller's arguments
    // are gone.
    auto exchange = http::send(request("GET", std::move(path), headers()));
    const HttpResponse response = co_await exchange;
    co_return decode(response);
}

QCoro::Task<Json> ApiClient::post(QString path, Json body)
{
    // The text is made here, on the calling thread, which suits small bodies; uploads go through
    // base64Body() instead. The empty last argument means no transfer control.
    auto exchange =
        postText(std::move(path), http::memoryBody(QByteArray::fromStdString(body.dump())), {});
    co_return co_await exchange;
}

// The common end of small JSON posts and of uploads: the body may be finished text or a function
// that makes it later. Ownership of it passes to the request.
QCoro::Task<Json> ApiClient::postText(QString path, std::unique_ptr<http::RequestBody> body,
                                      std::shared_ptr<TransferControl> control)
{
    http::Request post = request("POST", std::move(path), headers());
    post.body = std::move(body);
    post.control = std::move(control);
    auto exchange = http::send(std::move(post));
    const HttpResponse response = co_await exchange;
    co_return decode(response);
}

// --- Sign-in and sign-out ---

SignInResult ApiClient::signedIn(const Json &data, Adopt adopt)
{
    // Read first: if the answer is malformed this throws and the old token stays.
    SignInResult result = SignInResult::fromJson(data);
    // Always also takes over a missing token, which signs the client out. WhenPresent leaves the
    // old token in place when the answer has none, for example when it brings only a pendingToken.
    if (adopt == Adopt::Always || result.token)
        m_token = result.token;
    return result;
}

// When the result has a pendingToken instead of a token, verifyTwoFactor() takes it from there.
QCoro::Task<SignInResult> ApiClient::login(QString login, QString password)
{
    Json body = Json::object();
    body["email"] = text(login);
    body["password"] = text(password);
    body["device_name"] = kDeviceName;
    auto request = post(QStringLiteral("/mobile/auth/login"), std::move(body));
    const Json data = co_await request;
    co_return signedIn(data, Adopt::WhenPresent);
}

QCoro::Task<SignInResult> ApiClient::loginWithQrToken(QString payload)
{
    static const QString prefix = QStringLiteral("APP_LOGIN:");
    // The prefix is optional: "APP_LOGIN:abc" and "abc" both send "abc". White space around the
    // rest is trimmed afterwards.
    if (payload.startsWith(prefix))
        payload.remove(0, prefix.size());
    Json body = Json::object();
    body["token"] = text(payload.trimmed());
    body["device_name"] = kDeviceName;
    auto request = post(QStringLiteral("/mobile/auth/qr-app"), std::move(body));
    const Json data = co_await request;
    co_return signedIn(data, Adopt::Always);
}

QCoro::Task<SignInResult> ApiClient::verifyTwoFactor(QString pendingToken, QString code)
{
    Json body = Json::object();
    // The pending token travels in the body and is never stored in the client; the caller keeps it
    // between the steps.
    body["pending_token"] = text(pendingToken);
    body["code"] = text(code);
    auto request = post(QStringLiteral("/mobile/auth/verify-2fa"), std::move(body));
    const Json data = co_await request;
    co_return signedIn(data, Adopt::Always);
}

QCoro::Task<void> ApiClient::resendTwoFactor(QString pendingToken)
{
    Json body = Json::object();
    body["pending_token"] = text(pendingToken);
    auto request = post(QStringLiteral("/mobile/auth/resend-2fa"), std::move(body));
    // The data is of no interest, but awaiting the task passes a failure on to the caller.
    co_await request;
}

QCoro::Task<void> ApiClient::logout()
{
    try {
        auto exchange =
            http::send(request("DELETE", QStringLiteral("/mobile/auth/logout"), headers()));
        // The response is not decoded, so a refusal by the server ends the same way as a success.
        co_await exchange;
    } catch (...) {
        // Signing out locally must work without the server.
        qCInfo(lcApi, "sign-out not confirmed by the server: %s",
               qUtf8Printable(failureText(std::current_exception())));
    }
    // Comes last because the request above needs the token to name the session to end. It is
    // reached after a failure too, since the handler swallows every exception.
    m_token.reset();
}

// --- Folders and documents ---

QCoro::Task<ListingPage> ApiClient::listDocuments(std::optional<qint64> folderId, qint64 offset)
{
    QString path =
        QStringLiteral("/mobile/dokumente?limit=%1&offset=%2").arg(kListingPageSize).arg(offset);
    // Without an id the parameter is left out altogether.
    if (folderId)
        path += QStringLiteral("&folder_id=%1").arg(*folderId);
    auto request = get(std::move(path));
    const Json data = co_await request;
    co_return ListingPage::fromJson(data);
}

// Loads a folder page by page and keeps each entry once. A failure on the first page is thrown;
// after that, what has been loaded is returned with the reason in incomplete.
QCoro::Task<FolderContents> ApiClient::listFolder(std::optional<qint64> folderId)
{
    FolderContents result;
    // Folders and documents get a set each, since a folder and a document may have the same number
    // as id.
    QSet<qint64> folderIds;
    QSet<qint64> documentIds;
    // The offset moves by the page size, not by the number of new entries, so duplicates do not
    // shift the pages.
    for (qint64 offset = 0;; offset += kListingPageSize) {
        ListingPage page;
        try {
            auto request = listDocuments(folderId, offset);
            page = co_await request;
        } catch (...) {
            // Nothing has been loaded yet, so there is no partial result to give.
            if (offset == 0)
                throw;
            const QString why = failureText(std::current_exception());
            // A blank reason is replaced so that the caller has something to show.
            result.incomplete = why.trimmed().isEmpty() ? QStringLiteral("Unbekannter Fehler.") : why;
            co_return result;
        }
        // Entries beyond the cap are dropped: a listing that never ends must
        // not fill the memory.
        qsizetype added = 0;
        // Set only when a new entry finds no room. The duplicate check comes before the cap check
        // in take(), so a repeated entry in a full listing does not count as dropped.
        bool dropped = false;
        const auto take = [&](QSet<qint64> &ids, auto &list, const auto &entry) {
            if (ids.contains(entry.id))
                return;
            if (result.listing.size() >= kMaxListingEntries) {
                dropped = true;
                return;
            }
            ids.insert(entry.id);
            list.append(entry);
            ++added;
        };
        // Folders go first and so get the last free places under the cap. as_const keeps the loop
        // from detaching the shared list.
        for (const SafeFolder &folder : std::as_const(page.entries.folders))
            take(folderIds, result.listing.folders, folder);
        for (const SafeDocument &document : std::as_const(page.entries.docs))
            take(documentIds, result.listing.docs, document);
        // A page that brings nothing new ends it too: a server that ignores
        // the offset would otherwise be asked forever. When the server says
        // how many documents there are, a round trip for an empty page is
        // saved.
        const bool ended = page.entries.size() < kListingPageSize || added == 0 ||
                           (page.total && documentIds.size() >= *page.total);
        // Exactly 100000 entries are complete if the listing ended there with nothing dropped. If
        // it has not ended, more may follow, and stopping here saves asking for pages that could
        // not be kept.
        if (dropped || (!ended && result.listing.size() >= kMaxListingEntries)) {
            result.incomplete = tooManyEntries();
            co_return result;
        }
        if (ended)
            co_return result;
    }
}

QCoro::Task<CreatedFolder> ApiClient::createFolder(QString name, std::optional<qint64> parentId)
{
    Json body = Json::object();
    body["name"] = text(name);
    if (parentId)
        body["parent_id"] = *parentId;
    auto request = post(QStringLiteral("/mobile/dokumente/ordner"), std::move(body));
    const Json data = co_await request;
    // The folder exists on the server by now, so this reader is made not to fail on an odd answer.
    co_return CreatedFolder::fromJson(data);
}

QCoro::Task<void> ApiClient::deleteFolder(qint64 id)
{
    auto exchange = http::send(
        request("DELETE", QStringLiteral("/mobile/dokumente/ordner/%1").arg(id), headers()));
    const HttpResponse response = co_await exchange;
    // Called for its exception alone: without it a refused deletion would look like a success.
    decode(response);
}

QCoro::Task<void> ApiClient::deleteDocument(qint64 id)
{
    auto exchange =
        http::send(request("DELETE", QStringLiteral("/mobile/dokumente/%1").arg(id), headers()));
    const HttpResponse response = co_await exchange;
    // As in deleteFolder(), this is what reports a refusal.
    decode(response);
}

// Serves both public downloads. With a target the content goes there; with a null one it comes
// back in the response's body.
QCoro::Task<HttpResponse> ApiClient::download(qint64 id, std::optional<QString> docPassword,
                                              std::shared_ptr<ByteSink> target,
                                              std::shared_ptr<TransferControl> control)
{
    QString path = QStringLiteral("/mobile/dokumente/%1/download").arg(id);
    // An empty password counts as none. A given one is encoded because it stands in the query,
    // where a plain "&" would end the value.
    if (docPassword && !docPassword->isEmpty())
        path +=
            QStringLiteral("?doc_password=") + QString::fromLatin1(http::formEncode(*docPassword));
    http::Request get = request("GET", std::move(path), authorizationOnly());
    // Only the content of an accepted download is kept; a refusal is told
    // by its status alone.
    get.bodyOnlyFor = 200;
    get.target = std::move(target);
    get.control = std::move(control);
    auto exchange = http::send(std::move(get));
    HttpResponse response = co_await exchange;
    // The content is no envelope, so the status decides. 401 is taken as a missing document
    // password and 403 as a wrong one; every status but 200 throws, even another success code such
    // as 204.
    switch (response.status) {
    case 200:
        co_return response;
    case 401:
        throw DocPasswordRequiredException();
    case 403:
        throw ApiException(QStringLiteral("Falsches Dokument-Passwort."), response.status);
    default:
        throw ApiException(QStringLiteral("Download fehlgeschlagen (%1).").arg(response.status),
                           response.status);
    }
}

QCoro::Task<QByteArray> ApiClient::downloadDocument(qint64 id, std::optional<QString> docPassword,
                                                    std::shared_ptr<TransferControl> control)
{
    // The null target makes the content arrive in response.body.
    auto exchange = download(id, std::move(docPassword), {}, std::move(control));
    HttpResponse response = co_await exchange;
    co_return std::move(response.body);
}

QCoro::Task<void> ApiClient::downloadDocumentTo(qint64 id, std::optional<QString> docPassword,
                                                std::shared_ptr<ByteSink> target,
                                                std::shared_ptr<TransferControl> control)
{
    auto exchange = download(id, std::move(docPassword), std::move(target), std::move(control));
    // The response is dropped since the content went to target; a failure still throws from here.
    co_await exchange;
}

// --- Uploads, versions, members, archives ---

QCoro::Task<UploadedDocument>
ApiClient::uploadDocument(QByteArray bytes, QString name, QString visibility,
                          std::optional<qint64> folderId, std::optional<QString> description,
                          std::optional<QString> docPassword, QList<qint64> memberIds,
                          std::shared_ptr<TransferControl> control)
{
    Json body = Json::object();
    body["name"] = text(name);
    body["data"] = ""; // filled in by base64Body()
    body["visibility"] = text(visibility);
    if (folderId)
        body["folder_id"] = *folderId;
    // An empty description is sent as it is, while an empty password below is treated like none.
    if (description)
        body["description"] = text(*description);
    if (docPassword && !docPassword->isEmpty())
        body["doc_password"] = text(*docPassword);
    // The member ids count only for this visibility and are ignored for others. An empty list is
    // still sent, as an empty array.
    if (visibility == u"selected") {
        Json users = Json::array();
        for (const qint64 memberId : memberIds)
            users.push_back(memberId);
        body["visible_users"] = std::move(users);
    }
    // The Base64 text is made from these two later, so the body must be complete before it is
    // moved in.
    auto exchange = postText(QStringLiteral("/mobile/dokumente"),
                             base64Body(std::move(body), std::move(bytes)), std::move(control));
    const Json data = co_await exchange;
    co_return UploadedDocument::fromJson(data);
}

QCoro::Task<qint64> ApiClient::uploadVersion(QByteArray bytes, qint64 documentId, QString name,
                                             QString note, std::shared_ptr<TransferControl> control)
{
    Json body = Json::object();
    body["name"] = text(name);
    body["data"] = ""; // filled in by base64Body()
    // An empty note is left out rather than sent as empty text.
    if (!note.isEmpty())
        body["note"] = text(note);
    auto exchange = postText(QStringLiteral("/mobile/dokumente/%1/versions").arg(documentId),
                             base64Body(std::move(body), std::move(bytes)), std::move(control));
    const Json result = co_await exchange;
    co_return uploadedVersionFromJson(result);
}

QCoro::Task<QList<SafeDocumentVersion>> ApiClient::fetchVersions(qint64 documentId)
{
    auto request = get(QStringLiteral("/mobile/dokumente/%1/versions").arg(documentId));
    const Json result = co_await request;
    co_return versionsFromJson(result);
}

QCoro::Task<QList<AccountMember>> ApiClient::fetchAccountMembers()
{
    // One request with a fixed limit of 200; unlike listFolder(), it asks for no further pages.
    auto request = get(QStringLiteral("/mobile/mitglieder?status=nur_accounts&limit=200"));
    const Json result = co_await request;
    co_return membersFromJson(result);
}

QCoro::Task<ArchiveImportResult> ApiClient::importArchive(QString fileName, QString filePath,
                                                          std::optional<qint64> folderId,
                                                          std::shared_ptr<TransferControl> control)
{
    QList<http::FormField> fields;
    if (folderId)
        fields.append({QStringLiteral("folder_id"), QByteArray::number(*folderId)});
    // Takes authorizationOnly() because the body is a form, which the JSON content type from
    // headers() would misdescribe.
    http::Request post =
        request("POST", QStringLiteral("/mobile/dokumente/import-archiv"), authorizationOnly());
    // Read from the disk while the request goes out, never as a whole.
    post.body = http::formBody(std::move(fields), QStringLiteral("archive_file"),
                               std::move(fileName), std::move(filePath));
    post.control = std::move(control);
    auto exchange = http::send(std::move(post));
    const HttpResponse response = co_await exchange;
    // Two checks in a row: decode() throws if the server refused, fromJson() if the data does not
    // have the expected form.
    co_return ArchiveImportResult::fromJson(decode(response));
}

} // namespace aktenhort
