/*
 * Turns each server operation into one HTTP request under "/mobile/" and hands back decoded JSON,
 * parsed records or raw bytes. JSON calls go through get or post, which add the headers, await
 * send and pass the response to decode, so a server error reaches the caller as an exception.
 * Downloads, sign-out and the archive import depart from that path in their headers or in how they
 * treat the response. The shared state is the optional token: completed sign-ins set it, logout
 * clears it, and requests read it when they are built. Arguments are taken by value because a
 * coroutine may still need them after it has been suspended.
 */
#include "api_client.h"

#include "http/transport.h"

#include <QFile>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace aktenhort {

namespace {

const std::string kDeviceName = "Windows-Client";

// Gives UTF-8, which nlohmann::json needs: dump() throws on strings that are not valid UTF-8.
std::string text(const QString &value)
{
    return value.toStdString();
}

} // namespace

ApiClient::ApiClient(QString baseUrl, std::optional<QString> token)
    : m_baseUrl(std::move(baseUrl)), m_token(std::move(token))
{}

ApiClient::~ApiClient() = default;

HeaderList ApiClient::headers() const
{
    // Without a token authorizationOnly() adds nothing, so sign-in calls can use the same list.
    HeaderList list = {{"Content-Type", "application/json"}, {"Accept", "application/json"}};
    list += authorizationOnly();
    return list;
}

HeaderList ApiClient::authorizationOnly() const
{
    if (!m_token)
        return {};
    return {{"Authorization", "Bearer " + m_token->toUtf8()}};
}

// The body is used for POST alone, and any verb other than GET and POST is sent as DELETE.
QCoro::Task<HttpResponse> ApiClient::send(QByteArray verb, QString path, HeaderList headers,
                                          QByteArray body)
{
    const QNetworkRequest request = http::makeRequest(http::requestUrl(m_baseUrl, path), headers);
    // The manager must live in this coroutine until the response has been read, since destroying a
    // QNetworkAccessManager also destroys the replies it owns.
    const http::Network network = http::newNetwork();
    QNetworkReply *reply = nullptr;
    if (verb == "GET")
        reply = network->get(request);
    else if (verb == "POST")
        reply = network->post(request, body);
    else
        reply = network->deleteResource(request);
    co_return co_await http::readResponse(reply);
}

Json ApiClient::decode(const HttpResponse &response)
{
    return http::decodeEnvelope(response);
}

QCoro::Task<Json> ApiClient::get(QString path)
{
    co_return decode(co_await send("GET", std::move(path), headers()));
}

QCoro::Task<Json> ApiClient::post(QString path, Json body)
{
    co_return decode(
        co_await send("POST", std::move(path), headers(), QByteArray::fromStdString(body.dump())));
}

// --- Sign-in and sign-out ---

QCoro::Task<Json> ApiClient::login(QString login, QString password)
{
    Json body = Json::object();
    body["email"] = text(login);
    body["password"] = text(password);
    body["device_name"] = kDeviceName;
    // post throws on a failed sign-in before m_token is touched, so an earlier token then stays in
    // place.
    Json result = co_await post(QStringLiteral("/mobile/auth/login"), std::move(body));
    // An answer without a token, such as a request for a second factor, leaves m_token as it was.
    // fromJson runs before the assignment, so a malformed answer changes nothing either.
    if (std::optional<QString> token = SignInResult::fromJson(result).token)
        m_token = std::move(token);
    co_return result;
}

QCoro::Task<Json> ApiClient::loginWithQrToken(QString payload)
{
    static const QString prefix = QStringLiteral("APP_LOGIN:");
    // The prefix is optional: "APP_LOGIN: abc" and "abc" both send "abc", as the rest is trimmed
    // below.
    if (payload.startsWith(prefix))
        payload.remove(0, prefix.size());
    Json body = Json::object();
    body["token"] = text(payload.trimmed());
    body["device_name"] = kDeviceName;
    Json result = co_await post(QStringLiteral("/mobile/auth/qr-app"), std::move(body));
    // Unlike login, this also assigns an absent token, so an answer without one clears the token
    // held before.
    m_token = SignInResult::fromJson(result).token;
    co_return result;
}

QCoro::Task<Json> ApiClient::verifyTwoFactor(QString pendingToken, QString code)
{
    Json body = Json::object();
    body["pending_token"] = text(pendingToken);
    body["code"] = text(code);
    Json result = co_await post(QStringLiteral("/mobile/auth/verify-2fa"), std::move(body));
    m_token = SignInResult::fromJson(result).token;
    co_return result;
}

QCoro::Task<Json> ApiClient::resendTwoFactor(QString pendingToken)
{
    Json body = Json::object();
    body["pending_token"] = text(pendingToken);
    co_return co_await post(QStringLiteral("/mobile/auth/resend-2fa"), std::move(body));
}

QCoro::Task<void> ApiClient::logout()
{
    try {
        // The response is not decoded, so an error status is ignored just like a failed
        // connection. The request has to come before the reset, because headers() takes the token
        // from m_token.
        co_await send("DELETE", QStringLiteral("/mobile/auth/logout"), headers());
    } catch (...) {
        // Signing out locally must work without the server.
    }
    m_token.reset();
}

// --- Folders and documents ---

QCoro::Task<Json> ApiClient::listDocuments(std::optional<qint64> folderId, qint64 offset)
{
    // For folder 7 and offset 200 this gives "/mobile/dokumente?limit=200&offset=200&folder_id=7".
    // Without a folder the parameter is left out.
    QString path =
        QStringLiteral("/mobile/dokumente?limit=%1&offset=%2").arg(kListingPageSize).arg(offset);
    if (folderId)
        path += QStringLiteral("&folder_id=%1").arg(*folderId);
    co_return co_await get(std::move(path));
}

QCoro::Task<Json> ApiClient::createFolder(QString name, std::optional<qint64> parentId)
{
    Json body = Json::object();
    body["name"] = text(name);
    // With no parent the key is omitted, not sent as null.
    if (parentId)
        body["parent_id"] = *parentId;
    co_return co_await post(QStringLiteral("/mobile/dokumente/ordner"), std::move(body));
}

QCoro::Task<void> ApiClient::deleteFolder(qint64 id)
{
    // The decoded data is dropped; decode is called so that a refused deletion throws.
    decode(
        co_await send("DELETE", QStringLiteral("/mobile/dokumente/ordner/%1").arg(id), headers()));
}

QCoro::Task<void> ApiClient::deleteDocument(qint64 id)
{
    decode(co_await send("DELETE", QStringLiteral("/mobile/dokumente/%1").arg(id), headers()));
}

QCoro::Task<QByteArray> ApiClient::downloadDocument(qint64 id, std::optional<QString> docPassword)
{
    QString path = QStringLiteral("/mobile/dokumente/%1/download").arg(id);
    // An empty password counts as none, so no doc_password parameter is sent.
    if (docPassword && !docPassword->isEmpty())
        path +=
            QStringLiteral("?doc_password=") + QString::fromLatin1(http::formEncode(*docPassword));
    // A successful answer is the file itself, not a JSON envelope. So the JSON headers are left
    // out and the status is checked here instead of in decode; any status but 200 throws.
    const HttpResponse response = co_await send("GET", std::move(path), authorizationOnly());
    switch (response.status) {
    case 200:
        co_return response.body;
    case 401:
        throw DocPasswordRequiredException();
    case 403:
        throw ApiException(QStringLiteral("Falsches Dokument-Passwort."), response.status);
    default:
        throw ApiException(QStringLiteral("Download fehlgeschlagen (%1).").arg(response.status),
                           response.status);
    }
}

// --- Uploads, versions, members, archives ---

QCoro::Task<Json> ApiClient::uploadDocument(QByteArray bytes, QString name, QString visibility,
                                            std::optional<qint64> folderId,
                                            std::optional<QString> description,
                                            std::optional<QString> docPassword,
                                            QList<qint64> memberIds)
{
    Json body = Json::object();
    body["name"] = text(name);
    // Base64 makes 4 characters out of every 3 bytes, so 3 MB of content become 4 MB of text in
    // the body.
    body["data"] = bytes.toBase64().toStdString();
    // Drops this copy of the content before the request starts, so that it is not held beside the
    // encoded text for the whole upload.
    bytes = QByteArray();
    body["visibility"] = text(visibility);
    if (folderId)
        body["folder_id"] = *folderId;
    if (description)
        body["description"] = text(*description);
    if (docPassword && !docPassword->isEmpty())
        body["doc_password"] = text(*docPassword);
    // The member ids count only for "selected"; for any other visibility memberIds is ignored. An
    // empty list is still sent, as an empty array.
    if (visibility == u"selected") {
        Json users = Json::array();
        for (const qint64 memberId : memberIds)
            users.push_back(memberId);
        body["visible_users"] = std::move(users);
    }
    co_return co_await post(QStringLiteral("/mobile/dokumente"), std::move(body));
}

QCoro::Task<qint64> ApiClient::uploadVersion(QByteArray bytes, qint64 documentId, QString name,
                                             QString note)
{
    Json body = Json::object();
    body["name"] = text(name);
    body["data"] = bytes.toBase64().toStdString();
    bytes = QByteArray();
    // An empty note is left out of the body.
    if (!note.isEmpty())
        body["note"] = text(note);
    const Json result = co_await post(
        QStringLiteral("/mobile/dokumente/%1/versions").arg(documentId), std::move(body));
    co_return uploadedVersionFromJson(result);
}

QCoro::Task<QList<SafeDocumentVersion>> ApiClient::fetchVersions(qint64 documentId)
{
    const Json result =
        co_await get(QStringLiteral("/mobile/dokumente/%1/versions").arg(documentId));
    co_return versionsFromJson(result);
}

QCoro::Task<QList<AccountMember>> ApiClient::fetchAccountMembers()
{
    const Json result =
        co_await get(QStringLiteral("/mobile/mitglieder?status=nur_accounts&limit=200"));
    co_return membersFromJson(result);
}

QCoro::Task<Json> ApiClient::importArchive(QString fileName, QString filePath,
                                           std::optional<qint64> folderId)
{
    const QUrl url = http::requestUrl(m_baseUrl, QStringLiteral("/mobile/dokumente/import-archiv"));

    auto *form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    // Owns the form until a reply takes it over, so an exception before that point, such as the
    // one for an unreadable file, frees the form and with it the file, its child.
    std::unique_ptr<QHttpMultiPart> formOwner(form);
    auto *file = new QFile(filePath, form);
    if (!file->open(QIODevice::ReadOnly))
        throw FileReadException(QStringLiteral("Die Datei „%1“ kann nicht gelesen werden: %2")
                                    .arg(fileName, file->errorString()));

    if (folderId) {
        QHttpPart field;
        field.setRawHeader("Content-Disposition",
                           http::formDataDisposition(QStringLiteral("folder_id")));
        // Form fields are text, so folder 42 is sent as the characters "42".
        field.setBody(QByteArray::number(*folderId));
        form->append(field);
    }
    QHttpPart archive;
    archive.setRawHeader("Content-Disposition",
                         http::formDataDisposition(QStringLiteral("archive_file"), fileName));
    archive.setRawHeader("Content-Type", "application/octet-stream");
    // Read from the disk while the request goes out, never as a whole.
    archive.setBodyDevice(file);
    form->append(archive);

    const http::Network network = http::newNetwork();
    // Only the Authorization header is passed: Qt then sets the multipart Content-Type with the
    // form's boundary itself, which the JSON type from headers() would prevent.
    QNetworkReply *reply = network->post(http::makeRequest(url, authorizationOnly()), form);
    // The form and its open file must outlive the transfer, so the reply becomes their owner. Only
    // then does formOwner let go; if it kept the form, it would be deleted twice.
    form->setParent(reply);
    formOwner.release();
    co_return decode(co_await http::readResponse(reply));
}

} // namespace aktenhort
