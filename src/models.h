#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>

namespace aktenhort {

using Json = nlohmann::ordered_json;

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
    QDateTime dateTime;   // Qt::UTC or Qt::LocalTime, millisecond precision
    int microsecond = 0;  // 0..999, the microseconds below dateTime's millisecond

    bool isUtc() const { return dateTime.timeSpec() == Qt::UTC; }
    // Same point in time, same UTC-or-local flag, same microseconds. QDateTime
    // alone compares only the point in time.
    friend bool operator==(const SafeDateTime &a, const SafeDateTime &b)
    {
        return a.dateTime == b.dateTime && a.dateTime.timeSpec() == b.dateTime.timeSpec()
               && a.microsecond == b.microsecond;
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
    Json toJson() const;  // {"id","name"}, the form the listing cache stores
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

} // namespace aktenhort
