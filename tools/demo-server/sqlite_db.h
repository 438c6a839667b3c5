#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace demo {

// A thin RAII layer over one SQLite connection. Values are always bound as
// parameters, never pasted into SQL text.
using SqlValue = std::variant<std::nullptr_t, std::int64_t, std::string>;

class Statement {
public:
    Statement(sqlite3 *db, std::string_view sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    Statement &bind(int index, const SqlValue &value);
    Statement &bind(int index, std::int64_t value) { return bind(index, SqlValue(value)); }
    Statement &bind(int index, int value) { return bind(index, SqlValue(std::int64_t(value))); }
    Statement &bind(int index, const std::string &value) { return bind(index, SqlValue(value)); }
    Statement &bind(int index, const char *value)
    {
        return bind(index, SqlValue(std::string(value)));
    }
    Statement &bind(int index, const std::optional<std::int64_t> &value);
    Statement &bind(int index, const std::optional<std::string> &value);

    // Advances to the next row; false when there is none.
    bool step();
    // Runs a statement that returns no rows.
    void run();

    std::int64_t integer(int column) const;
    std::optional<std::int64_t> optionalInteger(int column) const;
    std::string text(int column) const;
    std::optional<std::string> optionalText(int column) const;

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_statement = nullptr;
};

class Database {
public:
    explicit Database(const std::string &path);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    void exec(std::string_view sql);
    Statement prepare(std::string_view sql) { return Statement(m_db, sql); }
    std::int64_t lastInsertId() const;
    int changes() const;

private:
    sqlite3 *m_db = nullptr;
};

// Commits when commit() was called, rolls back otherwise (also on exceptions).
class Transaction {
public:
    explicit Transaction(Database &db);
    ~Transaction();
    void commit();

private:
    Database &m_db;
    bool m_done = false;
};

} // namespace demo
