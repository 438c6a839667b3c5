/*
 * Creates the database schema when it is missing and keeps the accounts and sign-in sessions.
 * userByLogin() finds an account, createSession() hands out a token for it, and userForToken()
 * turns that token back into the user until it expires or endSession() deletes it. Methods lock
 * m_mutex before they touch the shared connection, which also ties lastInsertId() and changes() to
 * the statement just run. The mutex is not recursive, so a method that holds it must not call
 * another one that locks it.
 */
#include "store.h"

#include "crypto.h"
#include "text_util.h"

namespace demo {

namespace {

// In microseconds like nowMicros(): 2,592,000 seconds become 2,592,000,000,000, which is why the
// product starts as a long long.
constexpr std::int64_t kSessionLifetime = 30LL * 24 * 3600 * 1000000; // 30 days

// readUser() reads these by position, and userForToken() repeats the list with a table prefix. A
// new or moved column has to change in all three places.
constexpr const char *kUserColumns =
    "id, firstname, lastname, email, username, role, password_hash, second_factor, totp_secret";

User readUser(const Statement &row)
{
    User user;
    user.id = row.integer(0);
    user.firstname = row.optionalText(1);
    user.lastname = row.optionalText(2);
    user.email = row.optionalText(3);
    user.username = row.optionalText(4);
    user.role = row.text(5);
    user.passwordHash = row.optionalText(6);
    user.secondFactor = row.optionalText(7);
    user.totpSecret = row.optionalText(8);
    return user;
}

} // namespace

// With one name missing, trim() takes off the leftover space; with both missing nothing remains
// and the e-mail address is tried next.
std::string User::displayName() const
{
    const std::string name = trim(firstname.value_or("") + " " + lastname.value_or(""));
    if (!name.empty())
        return name;
    if (email && !email->empty())
        return *email;
    return username.value_or("Unbekannt");
}

// The comma expression creates the folder before the database inside it is opened, since SQLite
// creates a missing file but not a missing folder.
Store::Store(const std::filesystem::path &dataFolder)
    : m_db((std::filesystem::create_directories(dataFolder), dataFolder / "aktenhort-demo.sqlite")),
      m_files(dataFolder)
{
    migrate();
}

// A new database has user_version 0. The tables and the new version number are committed together,
// so an interrupted first start leaves version 0 and the next start begins again.
void Store::migrate()
{
    std::lock_guard lock(m_mutex);
    auto version = m_db.prepare("PRAGMA user_version");
    version.step();
    if (version.integer(0) >= 1)
        return;
    Transaction transaction(m_db);
    // The index on lower(email) refuses addresses that differ only in ASCII case, while any number
    // of people may have none, because NULLs do not collide. Folder references have no cascade, so
    // a folder that still holds something cannot be deleted.
    m_db.exec(R"sql(
        CREATE TABLE users (
            id INTEGER PRIMARY KEY,
            firstname TEXT, lastname TEXT, email TEXT, username TEXT UNIQUE,
            role TEXT NOT NULL DEFAULT 'member',
            password_hash TEXT, second_factor TEXT, totp_secret TEXT,
            totp_last_step INTEGER NOT NULL DEFAULT 0);
        CREATE UNIQUE INDEX users_email ON users(lower(email));
        CREATE TABLE sessions (
            token_hash TEXT PRIMARY KEY,
            user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
            device_name TEXT, created_at INTEGER NOT NULL, expires_at INTEGER NOT NULL);
        CREATE TABLE folders (
            id INTEGER PRIMARY KEY,
            parent_id INTEGER REFERENCES folders(id),
            name TEXT NOT NULL, created_by INTEGER, created_at INTEGER NOT NULL);
        CREATE TABLE documents (
            id INTEGER PRIMARY KEY,
            folder_id INTEGER REFERENCES folders(id),
            visibility TEXT NOT NULL, description TEXT, password_hash TEXT,
            uploaded_by INTEGER NOT NULL REFERENCES users(id),
            created_at INTEGER NOT NULL, current_version INTEGER NOT NULL DEFAULT 1);
        CREATE INDEX documents_folder ON documents(folder_id, created_at);
        CREATE TABLE document_versions (
            document_id INTEGER NOT NULL REFERENCES documents(id) ON DELETE CASCADE,
            version_number INTEGER NOT NULL,
            original_filename TEXT NOT NULL, file_size INTEGER NOT NULL, mime_type TEXT NOT NULL,
            storage_name TEXT NOT NULL, uploaded_at INTEGER NOT NULL, note TEXT,
            uploaded_by INTEGER REFERENCES users(id),
            PRIMARY KEY (document_id, version_number));
        CREATE TABLE document_viewers (
            document_id INTEGER NOT NULL REFERENCES documents(id) ON DELETE CASCADE,
            user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
            PRIMARY KEY (document_id, user_id));
        PRAGMA user_version = 1;
    )sql");
    transaction.commit();
}

// Only users are counted; folders or documents play no part in the answer.
bool Store::isEmpty()
{
    std::lock_guard lock(m_mutex);
    auto count = m_db.prepare("SELECT count(*) FROM users");
    count.step();
    return count.integer(0) == 0;
}

// The id inside the given user is ignored and the one chosen by SQLite is returned. A user name or
// e-mail address that is already taken makes run() throw.
std::int64_t Store::addUser(const User &user)
{
    std::lock_guard lock(m_mutex);
    m_db.prepare("INSERT INTO users (firstname, lastname, email, username, role, password_hash,"
                 " second_factor, totp_secret) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)")
        .bind(1, user.firstname)
        .bind(2, user.lastname)
        .bind(3, user.email)
        .bind(4, user.username)
        .bind(5, user.role)
        .bind(6, user.passwordHash)
        .bind(7, user.secondFactor)
        .bind(8, user.totpSecret)
        .run();
    return m_db.lastInsertId();
}

std::optional<User> Store::user(std::int64_t id)
{
    std::lock_guard lock(m_mutex);
    auto row = m_db.prepare(std::string("SELECT ") + kUserColumns + " FROM users WHERE id = ?1");
    row.bind(1, id);
    if (!row.step())
        return std::nullopt;
    return readUser(row);
}

// People without a password hash are never found. The user name must match exactly, including its
// case.
std::optional<User> Store::userByLogin(const std::string &login)
{
    std::lock_guard lock(m_mutex);
    auto row = m_db.prepare(std::string("SELECT ") + kUserColumns +
                            " FROM users WHERE password_hash IS NOT NULL"
                            " AND (lower(email) = lower(?1) OR username = ?1)");
    row.bind(1, login);
    if (!row.step())
        return std::nullopt;
    return readUser(row);
}

std::vector<User> Store::users()
{
    std::lock_guard lock(m_mutex);
    auto row = m_db.prepare(std::string("SELECT ") + kUserColumns + " FROM users ORDER BY id");
    std::vector<User> result;
    while (row.step())
        result.push_back(readUser(row));
    return result;
}

bool Store::claimTotpStep(std::int64_t userId, std::int64_t step)
{
    std::lock_guard lock(m_mutex);
    // Check and update are one statement, so of two requests with the same code only one changes a
    // row. With 100 stored, step 100 gives false and step 101 gives true.
    m_db.prepare("UPDATE users SET totp_last_step = ?2 WHERE id = ?1 AND totp_last_step < ?2")
        .bind(1, userId)
        .bind(2, step)
        .run();
    return m_db.changes() == 1;
}

std::string Store::createSession(std::int64_t userId, const std::string &deviceName)
{
    const std::string token = crypto::randomToken(32);
    const std::int64_t now = nowMicros();
    std::lock_guard lock(m_mutex);
    // Expired sessions are cleared out here, at each new sign-in.
    m_db.prepare("DELETE FROM sessions WHERE expires_at < ?1").bind(1, now).run();
    m_db.prepare("INSERT INTO sessions (token_hash, user_id, device_name, created_at, expires_at)"
                 " VALUES (?1, ?2, ?3, ?4, ?5)")
        .bind(1, crypto::sha256Hex(token))
        .bind(2, userId)
        .bind(3, deviceName)
        .bind(4, now)
        .bind(5, now + kSessionLifetime)
        .run();
    return token;
}

// The user is read afresh on each call, so a changed role counts from the next request on. Unknown
// and expired tokens both give nullopt.
std::optional<User> Store::userForToken(const std::string &token)
{
    if (token.empty())
        return std::nullopt;
    std::lock_guard lock(m_mutex);
    auto row = m_db.prepare(std::string("SELECT ") +
                            "u.id, u.firstname, u.lastname, u.email,"
                            " u.username, u.role, u.password_hash, u.second_factor, u.totp_secret"
                            " FROM sessions s JOIN users u ON u.id = s.user_id"
                            " WHERE s.token_hash = ?1 AND s.expires_at > ?2");
    row.bind(1, crypto::sha256Hex(token)).bind(2, nowMicros());
    if (!row.step())
        return std::nullopt;
    return readUser(row);
}

// An unknown token deletes nothing and is not an error, so signing out twice does no harm.
void Store::endSession(const std::string &token)
{
    std::lock_guard lock(m_mutex);
    m_db.prepare("DELETE FROM sessions WHERE token_hash = ?1")
        .bind(1, crypto::sha256Hex(token))
        .run();
}

} // namespace demo
