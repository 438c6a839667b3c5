#pragma once

#include "http/envelope.h"
#include "models.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

class QNetworkAccessManager;

namespace aktenhort {

// The archive to import cannot be opened or read from the local disk. The
// text is German and names the file.
class FileReadException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    explicit FileReadException(const QString &text) : std::runtime_error(text.toStdString()) {}
};

// The one object through which the client talks to the server's "/mobile/"
// interface. Not copyable; screens hold it in a std::shared_ptr and every
// flow keeps its own copy of that pointer while a call runs. Each request
// runs on a connection (and network access manager) of its own.
class ApiClient {
public:
    explicit ApiClient(QString baseUrl, std::optional<QString> token = std::nullopt);
    ~ApiClient();
    ApiClient(const ApiClient &) = delete;
    ApiClient &operator=(const ApiClient &) = delete;

    const QString &baseUrl() const { return m_baseUrl; }
    const std::optional<QString> &token() const { return m_token; }

    // Content-Type, Accept and (while a token is set) Authorization, in this order.
    HeaderList headers() const;

    QCoro::Task<Json> get(QString path);
    QCoro::Task<Json> post(QString path, Json body);
    // The envelope's "data" object, or ApiException.
    static Json decode(const HttpResponse &response);

    // Sign-in and sign-out.
    QCoro::Task<Json> login(QString login, QString password);
    QCoro::Task<Json> loginWithQrToken(QString payload);
    QCoro::Task<Json> verifyTwoFactor(QString pendingToken, QString code);
    QCoro::Task<Json> resendTwoFactor(QString pendingToken);
    QCoro::Task<void> logout(); // never fails; always clears the token

    // Folders and documents.
    // One page of a folder's listing: at most kListingPageSize entries from
    // offset on (the first page has offset 0).
    static constexpr int kListingPageSize = 200;
    QCoro::Task<Json> listDocuments(std::optional<qint64> folderId, qint64 offset = 0);
    QCoro::Task<Json> createFolder(QString name, std::optional<qint64> parentId);
    QCoro::Task<void> deleteFolder(qint64 id);
    QCoro::Task<void> deleteDocument(qint64 id);
    QCoro::Task<QByteArray> downloadDocument(qint64 id, std::optional<QString> docPassword);

    // Uploads, versions, members, archives.
    QCoro::Task<Json> uploadDocument(QByteArray bytes, QString name, QString visibility,
                                     std::optional<qint64> folderId,
                                     std::optional<QString> description,
                                     std::optional<QString> docPassword, QList<qint64> memberIds);
    QCoro::Task<qint64> uploadVersion(QByteArray bytes, qint64 documentId, QString name,
                                      QString note);
    QCoro::Task<QList<SafeDocumentVersion>> fetchVersions(qint64 documentId);
    QCoro::Task<QList<AccountMember>> fetchAccountMembers();
    QCoro::Task<Json> importArchive(QString fileName, QString filePath,
                                    std::optional<qint64> folderId);

private:
    // Sends one request and waits for its complete response; verb is
    // "GET", "POST" or "DELETE".
    QCoro::Task<HttpResponse> send(QByteArray verb, QString path, HeaderList headers,
                                   QByteArray body = {});
    HeaderList authorizationOnly() const;

    QString m_baseUrl;
    std::optional<QString> m_token;
};

} // namespace aktenhort
