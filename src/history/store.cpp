#include "history/store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <chrono>
#include <numeric>
#include <thread>

namespace {

constexpr int busy_wait_ms = 1000; // a refresh waits this long at most for another monitor's write
constexpr std::int64_t day_ms = 24 * 60 * 60 * 1000;
constexpr std::int64_t forget_every_ms = 60 * 60 * 1000;

const char* const schema = R"(
CREATE TABLE IF NOT EXISTS servers (
    id INTEGER PRIMARY KEY,
    tipo TEXT NOT NULL,
    host TEXT NOT NULL,
    puerto TEXT NOT NULL,
    UNIQUE (tipo, host, puerto)
);
CREATE TABLE IF NOT EXISTS refreshes (
    server INTEGER NOT NULL REFERENCES servers (id),
    time_ms INTEGER NOT NULL,
    outcome INTEGER NOT NULL,
    listeners INTEGER,
    unique_listeners INTEGER,
    total INTEGER,
    sources TEXT
);
CREATE INDEX IF NOT EXISTS refreshes_by_server_and_time ON refreshes (server, time_ms);
CREATE TABLE IF NOT EXISTS folded (
    server INTEGER NOT NULL REFERENCES servers (id),
    start_ms INTEGER NOT NULL,
    refreshes INTEGER NOT NULL,
    outcome INTEGER NOT NULL,
    least INTEGER,
    most INTEGER,
    listeners_sum INTEGER NOT NULL,
    listeners_count INTEGER NOT NULL,
    total_sum INTEGER NOT NULL,
    total_count INTEGER NOT NULL,
    unique_most INTEGER,
    off_air_ms INTEGER NOT NULL,
    PRIMARY KEY (server, start_ms)
) WITHOUT ROWID;
)";

// Outcomes as the file stores them: the order is the order of preference when
// refreshes are folded (the best one of an interval is kept).
int stored(Outcome outcome)
{
    return static_cast<int>(outcome);
}

Outcome outcome_from(int stored_value)
{
    return stored_value >= 0 && stored_value <= stored(Outcome::unreadable) ? static_cast<Outcome>(stored_value)
                                                                            : Outcome::unreadable;
}

// A failure of SQLite's, with its code, so that damage can be told from the rest.
struct DatabaseFailure
{
    int code;
    std::string message;
};

bool is_damage(int code)
{
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

void check(sqlite3* database, int code, const char* doing)
{
    if (code != SQLITE_OK && code != SQLITE_ROW && code != SQLITE_DONE)
        throw DatabaseFailure{code, std::string(doing) + ": " + sqlite3_errmsg(database)};
}

void execute(sqlite3* database, const char* sql, const char* doing)
{
    check(database, sqlite3_exec(database, sql, nullptr, nullptr, nullptr), doing);
}

// A prepared statement, finalized when it goes out of scope.
class Statement
{
public:
    Statement(sqlite3* database, const std::string& sql) : database(database)
    {
        check(database, sqlite3_prepare_v2(database, sql.c_str(), -1, &statement, nullptr), "preparar una consulta");
    }
    ~Statement() { sqlite3_finalize(statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, std::int64_t value)
    {
        check(database, sqlite3_bind_int64(statement, index, value), "dar un valor a una consulta");
        return *this;
    }
    Statement& bind(int index, const std::optional<std::int64_t>& value)
    {
        return value ? bind(index, *value) : bind_null(index);
    }
    Statement& bind(int index, const std::string& value)
    {
        check(database,
              sqlite3_bind_text(statement, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT),
              "dar un valor a una consulta");
        return *this;
    }
    Statement& bind_null(int index)
    {
        check(database, sqlite3_bind_null(statement, index), "dar un valor a una consulta");
        return *this;
    }

    // Steps once; true while a row is there to read.
    bool step()
    {
        const int code = sqlite3_step(statement);
        check(database, code, "leer o escribir el historial");
        return code == SQLITE_ROW;
    }

    std::int64_t integer(int column) const { return sqlite3_column_int64(statement, column); }
    bool is_null(int column) const { return sqlite3_column_type(statement, column) == SQLITE_NULL; }
    std::optional<std::int64_t> maybe_integer(int column) const
    {
        return is_null(column) ? std::nullopt : std::optional(integer(column));
    }
    std::optional<double> maybe_real(int column) const
    {
        return is_null(column) ? std::nullopt : std::optional(sqlite3_column_double(statement, column));
    }
    std::string text(int column) const
    {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        return bytes ? std::string(bytes, sqlite3_column_bytes(statement, column)) : std::string();
    }

private:
    sqlite3* database;
    sqlite3_stmt* statement = nullptr;
};

// Every statement between begin and commit, or none: a failure rolls back.
class Transaction
{
public:
    explicit Transaction(sqlite3* database) : database(database)
    {
        // IMMEDIATE takes the write lock now, so a busy file is waited for here, once.
        execute(database, "BEGIN IMMEDIATE", "empezar a escribir");
    }
    ~Transaction()
    {
        if (!committed)
            sqlite3_exec(database, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit()
    {
        execute(database, "COMMIT", "guardar la actualización");
        committed = true;
    }

private:
    sqlite3* database;
    bool committed = false;
};

std::string sources_text(const std::vector<SourceListeners>& sources)
{
    nlohmann::json list = nlohmann::json::array();
    for (const SourceListeners& source : sources)
        list.push_back({source.mount, source.listeners});
    return list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::vector<SourceListeners> sources_from(const std::string& text)
{
    std::vector<SourceListeners> sources;
    const nlohmann::json list = nlohmann::json::parse(text, nullptr, false);
    if (!list.is_array())
        return sources;
    for (const nlohmann::json& source : list) {
        if (source.is_array() && source.size() == 2 && source[0].is_string() && source[1].is_number_integer())
            sources.push_back({source[0].get<std::string>(), source[1].get<std::int64_t>()});
    }
    return sources;
}

std::optional<std::int64_t> total_of(const std::vector<SourceListeners>& sources)
{
    if (sources.empty())
        return std::nullopt;
    return std::accumulate(sources.begin(), sources.end(), std::int64_t{0},
                           [](std::int64_t sum, const SourceListeners& source) { return sum + source.listeners; });
}

std::optional<std::int64_t> known_server_id(sqlite3* database, const ServerKey& server)
{
    Statement select(database, "SELECT id FROM servers WHERE tipo = ?1 AND host = ?2 AND puerto = ?3");
    select.bind(1, server.tipo).bind(2, server.host).bind(3, server.puerto);
    return select.step() ? std::optional(select.integer(0)) : std::nullopt;
}

std::int64_t server_id(sqlite3* database, const ServerKey& server)
{
    Statement insert(database, "INSERT OR IGNORE INTO servers (tipo, host, puerto) VALUES (?1, ?2, ?3)");
    insert.bind(1, server.tipo).bind(2, server.host).bind(3, server.puerto).step();
    return *known_server_id(database, server);
}

std::vector<HistoryPoint> raw_points(sqlite3* database, std::int64_t server, std::int64_t from_ms, std::int64_t to_ms,
                                     bool with_sources)
{
    Statement select(database, "SELECT time_ms, outcome, listeners, unique_listeners, total, sources FROM refreshes "
                               "WHERE server = ?1 AND time_ms BETWEEN ?2 AND ?3 ORDER BY time_ms");
    select.bind(1, server).bind(2, from_ms).bind(3, to_ms);
    std::vector<HistoryPoint> points;
    while (select.step()) {
        HistoryPoint point;
        point.time_ms = select.integer(0);
        point.outcome = outcome_from(static_cast<int>(select.integer(1)));
        point.most = point.least = select.maybe_integer(2);
        if (point.most)
            point.listeners = static_cast<double>(*point.most);
        point.unique = select.maybe_integer(3);
        point.total = select.maybe_real(4);
        if (with_sources)
            point.sources = sources_from(select.text(5));
        points.push_back(std::move(point));
    }
    return points;
}

std::vector<HistoryPoint> folded_points(sqlite3* database, std::int64_t server, std::int64_t from_ms,
                                        std::int64_t to_ms)
{
    Statement select(database, "SELECT start_ms, outcome, least, most, 1.0 * listeners_sum / listeners_count, "
                               "1.0 * total_sum / total_count, unique_most, off_air_ms FROM folded "
                               "WHERE server = ?1 AND start_ms BETWEEN ?2 AND ?3 ORDER BY start_ms");
    select.bind(1, server).bind(2, from_ms / HistoryStore::fold_ms * HistoryStore::fold_ms).bind(3, to_ms);
    std::vector<HistoryPoint> points;
    while (select.step()) {
        HistoryPoint point;
        point.time_ms = select.integer(0);
        point.span_ms = HistoryStore::fold_ms;
        point.outcome = outcome_from(static_cast<int>(select.integer(1)));
        point.least = select.maybe_integer(2);
        point.most = select.maybe_integer(3);
        point.listeners = select.maybe_real(4);
        point.total = select.maybe_real(5);
        point.unique = select.maybe_integer(6);
        point.off_air_ms = select.integer(7);
        points.push_back(std::move(point));
    }
    return points;
}

// Adds a refresh to its five-minute interval. The best outcome of an interval
// is kept (the stored order is the order of preference); a refresh that found
// the stream off air counts for one refresh interval of time off air.
void fold_into_interval(sqlite3* database, std::int64_t server, const Refresh& refresh,
                        const std::optional<std::int64_t>& total)
{
    Statement fold(database,
                   "INSERT INTO folded (server, start_ms, refreshes, outcome, least, most, listeners_sum, "
                   "listeners_count, total_sum, total_count, unique_most, off_air_ms) "
                   "VALUES (?1, ?2, 1, ?3, ?4, ?4, COALESCE(?4, 0), ?4 IS NOT NULL, COALESCE(?5, 0), ?5 IS NOT NULL, "
                   "?6, ?7) ON CONFLICT (server, start_ms) DO UPDATE SET refreshes = refreshes + 1, "
                   "outcome = MIN(outcome, excluded.outcome), "
                   "least = MIN(COALESCE(least, excluded.least), COALESCE(excluded.least, least)), "
                   "most = MAX(COALESCE(most, excluded.most), COALESCE(excluded.most, most)), "
                   "listeners_sum = listeners_sum + excluded.listeners_sum, "
                   "listeners_count = listeners_count + excluded.listeners_count, "
                   "total_sum = total_sum + excluded.total_sum, total_count = total_count + excluded.total_count, "
                   "unique_most = MAX(COALESCE(unique_most, excluded.unique_most), "
                   "COALESCE(excluded.unique_most, unique_most)), "
                   "off_air_ms = MIN(?8, off_air_ms + excluded.off_air_ms)");
    fold.bind(1, server).bind(2, refresh.time_ms / HistoryStore::fold_ms * HistoryStore::fold_ms);
    fold.bind(3, stored(refresh.outcome)).bind(4, refresh.listeners).bind(5, total).bind(6, refresh.unique);
    fold.bind(7, is_off_air(refresh.outcome) ? refresh_interval_ms : 0).bind(8, HistoryStore::fold_ms);
    fold.step();
}

// Turning a new file to write-ahead logging takes it whole, and a second monitor
// doing the same at that moment is refused at once rather than made to wait:
// it tries again within the wait a refresh allows.
void use_write_ahead_log(sqlite3* database)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(busy_wait_ms);
    for (;;) {
        const int code = sqlite3_exec(database, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
        if ((code & 0xff) != SQLITE_BUSY || std::chrono::steady_clock::now() >= end)
            return check(database, code, "abrir el historial");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Read apart, so that no read is left open when the schema is written.
std::int64_t schema_version_of(sqlite3* database)
{
    Statement version(database, "PRAGMA user_version");
    version.step();
    return version.integer(0);
}

QString dated_name(const QString& file)
{
    return file + QStringLiteral(".dañado-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

} // namespace

HistoryStore::HistoryStore(QString file) : path(std::move(file)) {}

HistoryStore::~HistoryStore()
{
    close();
}

void HistoryStore::close()
{
    sqlite3_close_v2(handle);
    handle = nullptr;
}

void HistoryStore::open()
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        throw DatabaseFailure{SQLITE_CANTOPEN, "no se puede crear la carpeta " + folder.toStdString()};
    const int opened = sqlite3_open_v2(path.toUtf8().constData(), &handle,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (opened != SQLITE_OK) {
        const std::string reason = handle ? sqlite3_errmsg(handle) : sqlite3_errstr(opened);
        close();
        throw DatabaseFailure{opened, "no se puede abrir " + path.toStdString() + ": " + reason};
    }
    sqlite3_extended_result_codes(handle, 1);
    sqlite3_busy_timeout(handle, busy_wait_ms);
    // Write-ahead logging lets a monitor read while another writes; FULL makes
    // every commit survive a power cut.
    use_write_ahead_log(handle);
    execute(handle, "PRAGMA synchronous = FULL", "abrir el historial");
    const std::int64_t found = schema_version_of(handle);
    if (found > schema_version)
        throw DatabaseFailure{SQLITE_ERROR, "el historial es de una versión más nueva del programa (esquema "
                                                + std::to_string(found) + ", este programa conoce hasta el "
                                                + std::to_string(schema_version) + ")"};
    if (found < schema_version) {
        Transaction transaction(handle);
        execute(handle, schema, "crear el historial");
        execute(handle, "PRAGMA user_version = 1", "crear el historial");
        transaction.commit();
    }
}

sqlite3* HistoryStore::database()
{
    if (!handle)
        open();
    return handle;
}

// Runs `work` on the open file. A damaged file is moved aside, never deleted,
// and the work done once more on a new one; after any other failure the file
// is closed, to be opened afresh next time.
template <typename Work>
auto HistoryStore::guarded(Work work)
{
    for (int attempt = 0;; ++attempt) {
        try {
            return work(database());
        } catch (const DatabaseFailure& failure) {
            close();
            if (!is_damage(failure.code) || attempt > 0)
                throw HistoryError(failure.message);
            const QString aside = dated_name(path);
            if (!QFile::rename(path, aside))
                throw HistoryError(failure.message + "; no se pudo apartar el archivo dañado");
            for (const char* companion : {"-wal", "-shm"})
                QFile::rename(path + QLatin1String(companion), aside + QLatin1String(companion));
            moved_aside_to = aside;
        }
    }
}

void HistoryStore::record(const ServerKey& server, const Refresh& refresh)
{
    guarded([&](sqlite3* database) {
        Transaction transaction(database);
        const std::int64_t id = server_id(database, server);
        const std::optional<std::int64_t> total = total_of(refresh.sources);
        Statement insert(database, "INSERT INTO refreshes (server, time_ms, outcome, listeners, unique_listeners, "
                                   "total, sources) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
        insert.bind(1, id).bind(2, refresh.time_ms).bind(3, stored(refresh.outcome));
        insert.bind(4, refresh.listeners).bind(5, refresh.unique).bind(6, total);
        if (refresh.sources.empty())
            insert.bind_null(7);
        else
            insert.bind(7, sources_text(refresh.sources));
        insert.step();
        fold_into_interval(database, id, refresh, total);
        transaction.commit();
    });
    if (refresh.time_ms - forgotten_until_ms >= forget_every_ms)
        forget_old_refreshes(refresh.time_ms);
}

// Refreshes older than the days kept whole live on in their intervals alone.
void HistoryStore::forget_old_refreshes(std::int64_t now_ms)
{
    guarded([&](sqlite3* database) {
        Statement forget(database, "DELETE FROM refreshes WHERE time_ms < ?1");
        forget.bind(1, now_ms - raw_days * day_ms).step();
    });
    forgotten_until_ms = now_ms;
}

std::vector<HistoryPoint> HistoryStore::points(const ServerKey& server, std::int64_t from_ms, std::int64_t to_ms,
                                               bool folded, bool with_sources)
{
    return guarded([&](sqlite3* database) {
        const auto id = known_server_id(database, server);
        if (!id)
            return std::vector<HistoryPoint>{};
        return folded ? folded_points(database, *id, from_ms, to_ms)
                      : raw_points(database, *id, from_ms, to_ms, with_sources);
    });
}

QString default_history_file()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
           + QStringLiteral("/quentova-stats/historial.sqlite3");
}
