#pragma once

#include "util/byte_sink.h"
#include "api/envelope.h"
#include "http/request_body.h"
#include "http/transfer_control.h"
#include "http/transport.h"
#include "api/records.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

namespace aktenhort {

// The one object through which the client talks to the server's "/mobile/"
// interface. Not copyable; screens hold it in a std::shared_ptr and every
// flow keeps its own copy of that pointer while a call runs. Used on the UI
// thread only; the transfers themselves run on the network thread, each on
// a connection of its own. The calls that move documents take an optional
// TransferControl for progress and cancelling. Every call answers with
// records; the server's JSON stays inside this layer.
class ApiClient {
public:
    // A token that holds white space or a control character (see
    // isUsableToken) is never sent: the client starts without token then.
    explicit ApiClient(QString baseUrl, std::optional<QString> token = std::nullopt);
    ~ApiClient();
    ApiClient(const ApiClient &) = delete;
    ApiClient &operator=(const ApiClient &) = delete;

    const QString &baseUrl() const { return m_baseUrl; }
    const std::optional<QString> &token() const { return m_token; }

    // Content-Type, Accept and (while a token is set) Authorization, in this order.
    HeaderList headers() const;

    // Sign-in and sign-out. A completed sign-in's token becomes the client's
    // (login: only when the answer has one).
    QCoro::Task<SignInResult> login(QString login, QString password);
    QCoro::Task<SignInResult> loginWithQrToken(QString payload);
    QCoro::Task<SignInResult> verifyTwoFactor(QString pendingToken, QString code);
    QCoro::Task<void> resendTwoFactor(QString pendingToken); // the answer says nothing more
    QCoro::Task<void> logout(); // never fails; always clears the token

    // Folders and documents.
    // One page of a folder's listing: at most kListingPageSize entries from
    // offset on (the first page has offset 0).
    static constexpr int kListingPageSize = 200;
    QCoro::Task<ListingPage> listDocuments(std::optional<qint64> folderId, qint64 offset = 0);
    // The folder's whole listing. The first request is the listing call as it
    // always was; while a page comes back full, the next one is asked for.
    // Folders may come again on every page: entries are merged by id. Only a
    // failure of the first page fails the call. At most kMaxListingEntries
    // are kept; a folder with more is listed as incomplete.
    static constexpr qsizetype kMaxListingEntries = 100000;
    QCoro::Task<FolderContents> listFolder(std::optional<qint64> folderId);
    QCoro::Task<CreatedFolder> createFolder(QString name, std::optional<qint64> parentId);
    QCoro::Task<void> deleteFolder(qint64 id);
    QCoro::Task<void> deleteDocument(qint64 id);
    QCoro::Task<QByteArray> downloadDocument(qint64 id, std::optional<QString> docPassword,
                                             std::shared_ptr<TransferControl> control = {});
    // The same download, its content written into target as it arrives;
    // completes once the whole body is there. On failure target may hold
    // part of it: the caller discards it.
    QCoro::Task<void> downloadDocumentTo(qint64 id, std::optional<QString> docPassword,
                                         std::shared_ptr<ByteSink> target,
                                         std::shared_ptr<TransferControl> control = {});

    // Uploads, versions, members, archives.
    QCoro::Task<UploadedDocument> uploadDocument(QByteArray bytes, QString name, QString visibility,
                                                 std::optional<qint64> folderId,
                                                 std::optional<QString> description,
                                                 std::optional<QString> docPassword,
                                                 QList<qint64> memberIds,
                                                 std::shared_ptr<TransferControl> control = {});
    QCoro::Task<qint64> uploadVersion(QByteArray bytes, qint64 documentId, QString name,
                                      QString note, std::shared_ptr<TransferControl> control = {});
    QCoro::Task<QList<SafeDocumentVersion>> fetchVersions(qint64 documentId);
    QCoro::Task<QList<AccountMember>> fetchAccountMembers();
    QCoro::Task<ArchiveImportResult> importArchive(QString fileName, QString filePath,
                                                   std::optional<qint64> folderId,
                                                   std::shared_ptr<TransferControl> control = {});

private:
    QCoro::Task<Json> get(QString path);
    QCoro::Task<Json> post(QString path, Json body);
    // The envelope's "data" object, or ApiException.
    static Json decode(const HttpResponse &response);
    // Reads a sign-in answer; adopt says whether its token becomes the
    // client's (a missing one then clears it) or only a token it holds.
    enum class Adopt { Always, WhenPresent };
    SignInResult signedIn(const Json &data, Adopt adopt);

    // A request to baseUrl + path; verb is "GET", "POST" or "DELETE".
    http::Request request(QByteArray verb, QString path, HeaderList headers) const;
    // POST of a JSON text with the common headers, then decode().
    QCoro::Task<Json> postText(QString path, std::unique_ptr<http::RequestBody> body,
                               std::shared_ptr<TransferControl> control);
    // The download and its status table; the body as the request keeps it.
    QCoro::Task<HttpResponse> download(qint64 id, std::optional<QString> docPassword,
                                       std::shared_ptr<ByteSink> target,
                                       std::shared_ptr<TransferControl> control);
    HeaderList authorizationOnly() const;

    QString m_baseUrl;
    std::optional<QString> m_token;
};

} // namespace aktenhort
