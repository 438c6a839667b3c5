#pragma once

#include "file_store.h"
#include "sqlite_db.h"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace demo {

// A person of the organisation. Those with a password hash have an account
// and can sign in; the others only appear in the member list.
struct User {
    std::int64_t id = 0;
    std::optional<std::string> firstname;
    std::optional<std::string> lastname;
    std::optional<std::string> email;
    std::optional<std::string> username;
    std::string role = "member"; // "admin" or "member"
    std::optional<std::string> passwordHash;
    std::optional<std::string> secondFactor; // none, "email" or "totp"
    std::optional<std::string> totpSecret;   // Base32

    bool isAdmin() const { return role == "admin"; }
    bool hasAccount() const { return passwordHash.has_value(); }
    // First and last name, else the e-mail address, else the user name.
    std::string displayName() const;
};

struct Folder {
    std::int64_t id = 0;
    std::optional<std::int64_t> parentId;
    std::string name;
};

// A document with the facts of its current version.
struct Document {
    std::int64_t id = 0;
    std::optional<std::int64_t> folderId;
    std::string visibility = "all";
    std::optional<std::string> description;
    std::optional<std::string> passwordHash;
    std::int64_t uploadedBy = 0;
    std::int64_t createdAt = 0; // microseconds, UTC
    std::int64_t currentVersion = 1;
    std::string filename;
    std::int64_t fileSize = 0;
    std::string mimeType;
    std::string storageName;
};

// Who may delete a document or add a version to it: an administrator and
// whoever uploaded it.
bool mayChange(const User &user, const Document &document);

struct Version {
    std::int64_t number = 0;
    std::string filename;
    std::int64_t fileSize = 0;
    std::int64_t uploadedAt = 0;
    std::optional<std::string> note;
    std::optional<std::string> username; // display name of the uploader
};

struct NewDocument {
    std::optional<std::int64_t> folderId;
    std::string filename;
    StoredFile file;
    std::string visibility = "all";
    std::optional<std::string> description;
    std::optional<std::string> passwordHash;
    std::vector<std::int64_t> viewers; // for "selected"
    std::int64_t uploadedBy = 0;
    std::optional<std::int64_t> createdAt; // now when not given
};

// Everything the server keeps: a SQLite database and the content files, both
// inside the data folder. Every member function is safe to call from any
// thread; each one is a single transaction.
class Store {
public:
    explicit Store(const std::filesystem::path &dataFolder);

    bool isEmpty();
    FileStore &files() { return m_files; }

    // People and accounts.
    std::int64_t addUser(const User &user);
    std::optional<User> user(std::int64_t id);
    // By e-mail address (case-insensitive) or user name.
    std::optional<User> userByLogin(const std::string &login);
    std::vector<User> users();
    // Records that the time step of an authenticator code was used; false
    // when that step or a later one was used before (no code counts twice).
    bool claimTotpStep(std::int64_t userId, std::int64_t step);

    // Sessions: the bearer token is handed out once, only its hash is kept.
    std::string createSession(std::int64_t userId, const std::string &deviceName);
    std::optional<User> userForToken(const std::string &token);
    void endSession(const std::string &token);

    // Folders.
    std::optional<Folder> folder(std::int64_t id);
    std::vector<Folder> subfolders(std::optional<std::int64_t> parentId);
    Folder createFolder(const std::string &name, std::optional<std::int64_t> parentId,
                        std::int64_t userId);
    // Moves the folder's documents and sub-folders one level up, then removes it.
    void deleteFolder(std::int64_t id);

    // Documents.
    struct Page {
        std::vector<Document> documents;
        std::int64_t total = 0;
    };
    Page documents(std::optional<std::int64_t> folderId, const User &viewer, std::int64_t limit,
                   std::int64_t offset);
    std::optional<Document> document(std::int64_t id);
    std::optional<Document> visibleDocument(std::int64_t id, const User &viewer);
    std::int64_t addDocument(const NewDocument &document);
    std::int64_t addVersion(std::int64_t documentId, const std::string &filename,
                            const StoredFile &file, const std::optional<std::string> &note,
                            std::int64_t userId, std::optional<std::int64_t> at = std::nullopt);
    std::vector<Version> versions(std::int64_t documentId);
    void deleteDocument(std::int64_t id);

private:
    void migrate();
    std::optional<Document> findDocument(std::int64_t id, const User *viewer);

    std::mutex m_mutex;
    Database m_db;
    FileStore m_files;
};

} // namespace demo
