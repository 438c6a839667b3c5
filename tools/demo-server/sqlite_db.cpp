/*
 * Wraps one SQLite connection so that callers get exceptions instead of result codes. A Database
 * opens the connection and hands out Statements, which are bound, stepped and then read column by
 * column; a Transaction groups such work and undoes it unless commit() was reached. Statements and
 * Transactions borrow the connection, so they must be gone before the Database is destroyed.
 */
#include "sqlite_db.h"

#include <sqlite3.h>

#include <stdexcept>

namespace demo {

namespace {

[[noreturn]] void fail(sqlite3 *db, std::string_view what)
{
    throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

} // namespace

Statement::Statement(sqlite3 *db, std::string_view sql) : m_db(db)
{
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &m_statement, nullptr) !=
        SQLITE_OK)
        fail(db, "SQL prepare");
}

Statement::~Statement()
{
    sqlite3_finalize(m_statement);
}

Statement &Statement::bind(int index, const SqlValue &value)
{
    int rc = SQLITE_OK;
    if (std::holds_alternative<std::nullptr_t>(value))
        rc = sqlite3_bind_null(m_statement, index);
    else if (const auto *number = std::get_if<std::int64_t>(&value))
        rc = sqlite3_bind_int64(m_statement, index, *number);
    else {
        const auto &text = std::get<std::string>(value);
        // SQLITE_TRANSIENT makes SQLite copy the text; the SqlValue is often a temporary that is
        // gone before step() runs.
        rc = sqlite3_bind_text(m_statement, index, text.data(), static_cast<int>(text.size()),
                               SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK)
        fail(m_db, "SQL bind");
    return *this;
}

Statement &Statement::bind(int index, const std::optional<std::int64_t> &value)
{
    return value ? bind(index, SqlValue(*value)) : bind(index, SqlValue(nullptr));
}

Statement &Statement::bind(int index, const std::optional<std::string> &value)
{
    return value ? bind(index, SqlValue(*value)) : bind(index, SqlValue(nullptr));
}

bool Statement::step()
{
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    fail(m_db, "SQL step");
}

void Statement::run()
{
    while (step()) {
    }
}

// Columns count from 0 while parameters count from 1. A NULL reads as 0 here.
std::int64_t Statement::integer(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

std::optional<std::int64_t> Statement::optionalInteger(int column) const
{
    if (sqlite3_column_type(m_statement, column) == SQLITE_NULL)
        return std::nullopt;
    return integer(column);
}

std::string Statement::text(int column) const
{
    // The pointer is only good until the next step, hence the copy; a NULL column becomes an empty
    // string.
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    return data ? std::string(data, sqlite3_column_bytes(m_statement, column)) : std::string();
}

std::optional<std::string> Statement::optionalText(int column) const
{
    if (sqlite3_column_type(m_statement, column) == SQLITE_NULL)
        return std::nullopt;
    return text(column);
}

Database::Database(const std::string &path)
{
    if (sqlite3_open_v2(path.c_str(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        // SQLite can leave a handle behind even when opening fails. The message is copied before
        // the close frees it, and the close must happen here because no destructor runs after a
        // throwing constructor.
        const std::string message = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        sqlite3_close(m_db);
        throw std::runtime_error("cannot open database " + path + ": " + message);
    }
    sqlite3_busy_timeout(m_db, 5000);
    exec("PRAGMA journal_mode=WAL");
    // In WAL mode this never corrupts the database; a commit just does not
    // wait for the disk, which keeps seeding hundreds of samples quick.
    exec("PRAGMA synchronous=NORMAL");
    // Foreign keys are off by default and set per connection; the cascading deletes in the store's
    // schema depend on this.
    exec("PRAGMA foreign_keys=ON");
}

Database::~Database()
{
    sqlite3_close(m_db);
}

void Database::exec(std::string_view sql)
{
    char *error = nullptr;
    if (sqlite3_exec(m_db, std::string(sql).c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw std::runtime_error("SQL: " + message);
    }
}

std::int64_t Database::lastInsertId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

int Database::changes() const
{
    return sqlite3_changes(m_db);
}

Transaction::Transaction(Database &db) : m_db(db)
{
    // Takes the write lock at once, so no other connection can write between a check and the
    // change based on it.
    m_db.exec("BEGIN IMMEDIATE");
}

Transaction::~Transaction()
{
    if (!m_done) {
        try {
            m_db.exec("ROLLBACK");
        } catch (...) {
        }
    }
}

void Transaction::commit()
{
    m_db.exec("COMMIT");
    // Set only after COMMIT succeeded; when it throws, the destructor still tries to roll back.
    m_done = true;
}

} // namespace demo
