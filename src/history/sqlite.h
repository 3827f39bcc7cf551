#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A failure of SQLite's, with its code, so that damage can be told from the rest.
struct DatabaseFailure
{
    int code;
    std::string message;
};

// Whether a code says that the file's contents cannot be read as a database.
bool is_damage(int code);

// Throws a DatabaseFailure saying what was being done unless `code` is a success.
void check(sqlite3* database, int code, const char* doing);

// Runs statements that return no rows.
void execute(sqlite3* database, const char* sql, const char* doing);

// A connection to one database file, closed when it goes out of scope.
class Connection
{
public:
    Connection() = default;
    // Opens the file for reading and writing, creating it when it is missing;
    // a busy file is waited for `busy_wait_ms` at most.
    Connection(const std::string& path, int busy_wait_ms);
    ~Connection() { close(); }
    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* get() const { return handle; }
    explicit operator bool() const { return handle != nullptr; }

    // Whether the file this connection has open is no longer the one at its
    // path: renamed, or deleted and perhaps replaced.
    bool file_has_moved() const;

    // Closes without folding the write-ahead log into the file, which leaves
    // the file as it was and its log where it is: for a file found damaged, or
    // one whose path is now another file's (whose log has that name).
    void close_untouched();
    void close();

private:
    sqlite3* handle = nullptr;
};

// A prepared statement, finalized when it goes out of scope.
class Statement
{
public:
    Statement(sqlite3* database, std::string_view sql);
    ~Statement() { sqlite3_finalize(statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, const std::optional<std::int64_t>& value);
    Statement& bind(int index, std::string_view text);
    Statement& bind(int index, const std::optional<std::string>& text);
    Statement& bind_blob(int index, std::string_view bytes);
    Statement& bind_value(int index, const sqlite3_value* value);
    Statement& bind_null(int index);

    // Steps once; true while a row is there to read.
    bool step();
    // Steps to the end, for a statement whose rows are not wanted; then makes
    // it ready to be bound and run again.
    void run();
    void reset();

    int columns() const { return sqlite3_column_count(statement); }
    std::int64_t integer(int column) const { return sqlite3_column_int64(statement, column); }
    bool is_null(int column) const { return sqlite3_column_type(statement, column) == SQLITE_NULL; }
    std::optional<std::int64_t> maybe_integer(int column) const;
    std::optional<double> maybe_real(int column) const;
    std::string text(int column) const;
    std::optional<std::string> maybe_text(int column) const;
    std::string_view blob(int column) const;
    sqlite3_value* value(int column) const { return sqlite3_column_value(statement, column); }

private:
    sqlite3* database;
    sqlite3_stmt* statement = nullptr;
};

// Every statement between begin and commit, or none: a failure rolls back.
class Transaction
{
public:
    // IMMEDIATE takes the write lock at once, so that a busy file is waited for
    // here, once, and no other connection writes until the end.
    explicit Transaction(sqlite3* database);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();

private:
    sqlite3* database;
    bool ended = false;
};
