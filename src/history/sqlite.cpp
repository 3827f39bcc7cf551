#include "history/sqlite.h"

#include <utility>

bool is_damage(int code)
{
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

void check(sqlite3* database, int code, const char* doing)
{
    if (code != SQLITE_OK && code != SQLITE_ROW && code != SQLITE_DONE)
        throw DatabaseFailure{code,
                              std::string(doing) + ": " + (database ? sqlite3_errmsg(database) : sqlite3_errstr(code))};
}

void execute(sqlite3* database, const char* sql, const char* doing)
{
    check(database, sqlite3_exec(database, sql, nullptr, nullptr, nullptr), doing);
}

Connection::Connection(const std::string& path, int busy_wait_ms)
{
    const int opened = sqlite3_open_v2(path.c_str(), &handle,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (opened != SQLITE_OK) {
        const std::string reason = handle ? sqlite3_errmsg(handle) : sqlite3_errstr(opened);
        close();
        throw DatabaseFailure{opened, "no se puede abrir " + path + ": " + reason};
    }
    sqlite3_extended_result_codes(handle, 1);
    sqlite3_busy_timeout(handle, busy_wait_ms);
}

Connection::Connection(Connection&& other) noexcept : handle(std::exchange(other.handle, nullptr)) {}

Connection& Connection::operator=(Connection&& other) noexcept
{
    if (this != &other) {
        close();
        handle = std::exchange(other.handle, nullptr);
    }
    return *this;
}

bool Connection::file_has_moved() const
{
    int moved = 0;
    // A file system that cannot tell (Windows: an open file cannot be renamed there) says nothing has moved.
    if (handle && sqlite3_file_control(handle, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK)
        return false;
    return moved != 0;
}

void Connection::close_untouched()
{
    if (handle)
        sqlite3_db_config(handle, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    close();
}

void Connection::close()
{
    // The last connection to a file folds its log into it on closing, and then
    // deletes the log by its name, which may by now be another file's.
    if (handle && file_has_moved())
        sqlite3_db_config(handle, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_close_v2(handle);
    handle = nullptr;
}

Statement::Statement(sqlite3* database, std::string_view sql) : database(database)
{
    check(database, sqlite3_prepare_v2(database, sql.data(), static_cast<int>(sql.size()), &statement, nullptr),
          "preparar una consulta");
}

Statement& Statement::bind(int index, std::int64_t value)
{
    check(database, sqlite3_bind_int64(statement, index, value), "dar un valor a una consulta");
    return *this;
}

Statement& Statement::bind(int index, const std::optional<std::int64_t>& value)
{
    return value ? bind(index, *value) : bind_null(index);
}

Statement& Statement::bind(int index, std::string_view text)
{
    check(database, sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT),
          "dar un valor a una consulta");
    return *this;
}

Statement& Statement::bind(int index, const std::optional<std::string>& text)
{
    return text ? bind(index, std::string_view(*text)) : bind_null(index);
}

Statement& Statement::bind_blob(int index, std::string_view bytes)
{
    check(database, sqlite3_bind_blob(statement, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT),
          "dar un valor a una consulta");
    return *this;
}

Statement& Statement::bind_value(int index, const sqlite3_value* value)
{
    check(database, sqlite3_bind_value(statement, index, value), "dar un valor a una consulta");
    return *this;
}

Statement& Statement::bind_null(int index)
{
    check(database, sqlite3_bind_null(statement, index), "dar un valor a una consulta");
    return *this;
}

bool Statement::step()
{
    const int code = sqlite3_step(statement);
    check(database, code, "leer o escribir el historial");
    return code == SQLITE_ROW;
}

void Statement::run()
{
    while (step()) {
    }
    reset();
}

void Statement::reset()
{
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
}

std::optional<std::int64_t> Statement::maybe_integer(int column) const
{
    return is_null(column) ? std::nullopt : std::optional(integer(column));
}

std::optional<double> Statement::maybe_real(int column) const
{
    return is_null(column) ? std::nullopt : std::optional(sqlite3_column_double(statement, column));
}

std::string Statement::text(int column) const
{
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return bytes ? std::string(bytes, sqlite3_column_bytes(statement, column)) : std::string();
}

std::optional<std::string> Statement::maybe_text(int column) const
{
    return is_null(column) ? std::nullopt : std::optional(text(column));
}

std::string_view Statement::blob(int column) const
{
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, column));
    return bytes ? std::string_view(bytes, sqlite3_column_bytes(statement, column)) : std::string_view();
}

Transaction::Transaction(sqlite3* database) : database(database)
{
    execute(database, "BEGIN IMMEDIATE", "empezar a escribir");
}

Transaction::~Transaction()
{
    if (!ended)
        sqlite3_exec(database, "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::commit()
{
    execute(database, "COMMIT", "guardar la actualización");
    ended = true;
}
