#pragma once

#include "api/json.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>

namespace aktenhort {

// A JSON object that cannot be turned into a record: a required member is
// missing, or a member has the wrong kind. The text is German and names the
// member, so it can be shown to the user as it is.
class RecordException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A point in time as the server reports it: UTC or local time, with
// microseconds. QDateTime stops at milliseconds, so the rest is kept apart.
struct SafeDateTime {
    QDateTime dateTime;  // Qt::UTC or Qt::LocalTime, millisecond precision
    int microsecond = 0; // 0..999, the microseconds below dateTime's millisecond

    bool isUtc() const { return dateTime.timeSpec() == Qt::UTC; }
    // Same point in time, same UTC-or-local flag, same microseconds. QDateTime
    // alone compares only the point in time.
    friend bool operator==(const SafeDateTime &a, const SafeDateTime &b)
    {
        return a.dateTime == b.dateTime && a.dateTime.timeSpec() == b.dateTime.timeSpec() &&
               a.microsecond == b.microsecond;
    }

    // Parses the ISO 8601 forms the server uses; never fails: what it cannot
    // read gives the current local time.
    static SafeDateTime parse(const QString &text);
    // Reads a JSON member: text is parsed, any other value is parsed in its
    // JSON text form, null or absent gives the current local time.
    static SafeDateTime fromJsonValue(const Json *value);
    // YYYY-MM-DDTHH:MM:SS.mmm, three more digits when the microseconds are not
    // zero, and "Z" for a UTC time. Empty for a default-made (invalid) value.
    QString toIsoString() const;
};

struct SafeFolder {
    qint64 id = 0;
    QString name;

    static SafeFolder fromJson(const Json &object);
    Json toJson() const; // {"id","name"}, the form the listing cache stores
    friend bool operator==(const SafeFolder &, const SafeFolder &) = default;
};

struct SafeDocument {
    qint64 id = 0;
    QString originalFilename;
    qint64 fileSize = 0;
    std::optional<QString> mimeType;
    std::optional<QString> description;
    SafeDateTime createdAt;
    std::optional<qint64> folderId;
    QString visibility = QStringLiteral("all");
    bool hasPassword = false;

    static SafeDocument fromJson(const Json &object);
    static SafeDocument fromCacheJson(const Json &object);
    Json toCacheJson() const;
    friend bool operator==(const SafeDocument &, const SafeDocument &) = default;
};

struct SafeDocumentVersion {
    qint64 versionNumber = 0;
    QString originalFilename;
    qint64 fileSize = 0;
    SafeDateTime uploadedAt;
    std::optional<QString> note;
    QString username;

    static SafeDocumentVersion fromJson(const Json &object);
    friend bool operator==(const SafeDocumentVersion &, const SafeDocumentVersion &) = default;
};

struct AccountMember {
    qint64 userId = 0;
    QString displayName;

    static AccountMember fromJson(const Json &object);
    friend bool operator==(const AccountMember &, const AccountMember &) = default;
};

// The sub-folders and documents of one folder: one page of the listing call's
// answer ("ordner", "dokumente"), or a whole listing as the cache keeps it.
struct FolderListing {
    QList<SafeFolder> folders;
    QList<SafeDocument> docs;

    qsizetype size() const { return folders.size() + docs.size(); }
    bool isEmpty() const { return folders.isEmpty() && docs.isEmpty(); }

    // Absent or null lists are empty; anything else must be a list of objects.
    static FolderListing fromJson(const Json &data);
    static FolderListing fromCacheJson(const Json &object);
    // {"ordner":[{"id","name"}…],"dokumente":[cache form…]}
    Json toCacheJson() const;
    // The same as JSON text, for the store; fromCacheText fails with a
    // RecordException on text that is no JSON object.
    QString toCacheText() const;
    static FolderListing fromCacheText(const QString &text);
    friend bool operator==(const FolderListing &, const FolderListing &) = default;
};

// One page of the listing call's answer, with the number of documents in
// the folder where the server gives it ("total").
struct ListingPage {
    FolderListing entries;
    std::optional<qint64> total;

    static ListingPage fromJson(const Json &data);
};

// A folder's whole listing, every page merged; `incomplete` says why entries
// are missing: a later page failed (the first page's failure fails the whole
// call), or the folder holds more than a listing keeps.
struct FolderContents {
    FolderListing listing;
    std::optional<QString> incomplete;
};

// Whether text can be a bearer token: one that holds white space or a
// control character would break or extend the Authorization header it goes
// into. The empty text and forms such as "12|abc" are usable.
bool isUsableToken(const QString &text);

// The answer of a sign-in call (password, QR text or second factor).
struct SignInResult {
    std::optional<QString> token;        // absent or null: none
    bool needsTwoFactor = false;         // only the JSON value true
    std::optional<QString> pendingToken; // with needsTwoFactor
    QString method = QStringLiteral("email");
    Json userInfo; // the whole answer less "token", stored with the sign-in
    QString userInfoText() const { return jsonText(userInfo); }
    // Who signed in, as far as the answer says: "user"."id", else its
    // "email" or "username"; empty when it names nobody. Never fails.
    QString account;

    // A token or pending token that is no usable token (isUsableToken) fails
    // like a member of the wrong kind.
    static SignInResult fromJson(const Json &data);
    // The token of a completed sign-in, the pending token of a second-factor
    // request; RecordException when the answer lacks it.
    QString requiredToken() const;
    QString requiredPendingToken() const;
};

// The answers of the version and member calls and of the archive import.
QList<SafeDocumentVersion> versionsFromJson(const Json &data); // "versions"
// "members"; entries without "user_id" are members without a login of their
// own and are left out.
QList<AccountMember> membersFromJson(const Json &data);
qint64 uploadedVersionFromJson(const Json &data); // "version", required

// The answer of creating a folder. The folder exists once the call
// completes, whatever the answer holds; the answer describes it only where
// it carries the folder's "id" and "name" in their server form.
struct CreatedFolder {
    std::optional<SafeFolder> folder;

    static CreatedFolder fromJson(const Json &data); // never fails
};

// The answer of a document upload. As with a new folder, the document is
// stored once the call completes; its id is known where the answer has "id"
// as a JSON integer.
struct UploadedDocument {
    std::optional<qint64> id;

    static UploadedDocument fromJson(const Json &data); // never fails
};

struct ArchiveImportResult {
    QString imported = QStringLiteral("0"); // the number as the server wrote it
    qint64 skippedType = 0;
    qint64 skippedSize = 0;

    static ArchiveImportResult fromJson(const Json &data);
};

} // namespace aktenhort
