/*
 * Turns stored records into the JSON objects the server answers with. Each function fills a fresh
 * object, and since Json keeps insertion order, members appear in the order assigned here.
 * Optional fields go through orNull(), so a missing value is sent as null and its key is still
 * present.
 */
#include "records.h"

#include "text_util.h"

namespace demo {

namespace {

Json orNull(const std::optional<std::string> &value)
{
    return value ? Json(*value) : Json(nullptr);
}

Json orNull(const std::optional<std::int64_t> &value)
{
    return value ? Json(*value) : Json(nullptr);
}

} // namespace

Json folderJson(const Folder &folder)
{
    Json json = Json::object();
    json["id"] = folder.id;
    json["name"] = folder.name;
    json["parent_id"] = orNull(folder.parentId);
    return json;
}

Json documentJson(const Document &document)
{
    Json json = Json::object();
    json["id"] = document.id;
    json["original_filename"] = document.filename;
    json["file_size"] = document.fileSize;
    json["mime_type"] = document.mimeType;
    json["description"] = orNull(document.description);
    json["created_at"] = isoUtc(document.createdAt);
    json["folder_id"] = orNull(document.folderId);
    json["visibility"] = document.visibility;
    // Only whether a password is set goes out, never the hash.
    json["has_password"] = document.passwordHash.has_value();
    json["version"] = document.currentVersion;
    return json;
}

Json versionJson(const Version &version)
{
    Json json = Json::object();
    json["version_number"] = version.number;
    json["original_filename"] = version.filename;
    json["file_size"] = version.fileSize;
    json["uploaded_at"] = isoUtc(version.uploadedAt);
    json["note"] = orNull(version.note);
    json["username"] = orNull(version.username);
    return json;
}

Json memberJson(const User &user)
{
    Json json = Json::object();
    // A user without an account still has an id in the record, but the answer gives null, so
    // clients can tell such members apart.
    json["user_id"] = user.hasAccount() ? Json(user.id) : Json(nullptr);
    json["firstname"] = orNull(user.firstname);
    json["lastname"] = orNull(user.lastname);
    json["email"] = orNull(user.email);
    json["role"] = user.role;
    return json;
}

} // namespace demo
