#include "history/schema.h"

#include "history/recording.h"
#include "history/sqlite.h"
#include "history/stored_sources.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <optional>

using namespace recording;

namespace {

// Outcomes are kept by number; the order is the order of preference when
// refreshes are folded (the best one of an interval is kept).
const char* const tables = R"(
CREATE TABLE IF NOT EXISTS servers (
    id INTEGER PRIMARY KEY,
    tipo TEXT NOT NULL,
    host TEXT NOT NULL,
    puerto TEXT NOT NULL,
    mount TEXT NOT NULL,
    UNIQUE (tipo, host, puerto, mount)
);
CREATE TABLE IF NOT EXISTS mounts (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL UNIQUE
);
CREATE TABLE IF NOT EXISTS songs (
    id INTEGER PRIMARY KEY,
    server INTEGER NOT NULL REFERENCES servers (id),
    title TEXT NOT NULL,
    first_ms INTEGER NOT NULL,
    last_ms INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS songs_by_server_and_time ON songs (server, first_ms);
CREATE TABLE IF NOT EXISTS refreshes (
    server INTEGER NOT NULL REFERENCES servers (id),
    time_ms INTEGER NOT NULL,
    outcome INTEGER NOT NULL,
    listeners INTEGER,
    unique_listeners INTEGER,
    total INTEGER,
    sources BLOB,
    http_status INTEGER,
    song INTEGER REFERENCES songs (id),
    server_peak INTEGER,
    peak_rose INTEGER,
    stream_start TEXT
);
CREATE INDEX IF NOT EXISTS refreshes_by_server_and_time ON refreshes (server, time_ms);
CREATE TABLE IF NOT EXISTS folded (
    server INTEGER NOT NULL REFERENCES servers (id),
    start_ms INTEGER NOT NULL,
    refreshes INTEGER NOT NULL,
    outcome INTEGER NOT NULL,
    least INTEGER,
    most INTEGER,
    most_ms INTEGER,
    listeners_sum INTEGER NOT NULL,
    listeners_count INTEGER NOT NULL,
    total_sum INTEGER NOT NULL,
    total_count INTEGER NOT NULL,
    unique_most INTEGER,
    server_peak INTEGER,
    off_air_ms INTEGER NOT NULL,
    on_air_ms INTEGER NOT NULL,
    listener_ms INTEGER NOT NULL,
    PRIMARY KEY (server, start_ms)
) WITHOUT ROWID;
)";

std::string version_statement()
{
    return "PRAGMA user_version = " + std::to_string(history_schema_version);
}

bool has_all(const std::vector<std::string>& tables, std::initializer_list<const char*> wanted)
{
    return std::all_of(wanted.begin(), wanted.end(),
                       [&](const char* name) { return std::find(tables.begin(), tables.end(), name) != tables.end(); });
}

// Version 1 kept every mount of a refresh as JSON text: [["/a.mp3", 12], ...].
std::vector<SourceListeners> sources_of_version_1(const std::string& text)
{
    std::vector<SourceListeners> sources;
    const nlohmann::json list = nlohmann::json::parse(text, nullptr, false);
    if (!list.is_array())
        return sources;
    for (const nlohmann::json& source : list) {
        if (source.is_array() && source.size() == 2 && source[0].is_string() && source[1].is_number_integer()
            && figure(source[1].get<std::int64_t>()))
            sources.push_back({bounded_text(source[0].get<std::string>()), source[1].get<std::int64_t>()});
    }
    return sources;
}

// The figures of an interval that version 1 reckoned by counting refreshes,
// reckoned again from the refreshes' times where every refresh of it is still kept.
struct Reckoned
{
    Weighed weighed;
    std::optional<std::int64_t> most;
    std::int64_t most_ms = 0;
};

void update_interval(sqlite3* database, std::int64_t server, std::int64_t start_ms, const Reckoned& interval)
{
    Statement update(database, "UPDATE folded SET off_air_ms = ?3, on_air_ms = ?4, listener_ms = ?5, most_ms = ?6 "
                               "WHERE server = ?1 AND start_ms = ?2");
    update.bind(1, server).bind(2, start_ms).bind(3, interval.weighed.off_air_ms);
    update.bind(4, interval.weighed.on_air_ms).bind(5, interval.weighed.listener_ms);
    update.bind(6, interval.most ? std::optional(interval.most_ms) : std::nullopt);
    update.run();
}

// A kept refresh of version 1, in the order of its server and time.
struct Kept
{
    std::int64_t server = 0;
    std::int64_t time_ms = 0;
    Outcome outcome = Outcome::on_air;
    std::optional<std::int64_t> listeners;
};

// Reckons again, from each kept refresh and the one after it, the intervals
// that begin after a server's first kept refresh.
class Reckoning
{
public:
    explicit Reckoning(sqlite3* database) : database(database) {}

    void add(const Kept& refresh)
    {
        if (previous && previous->server == refresh.server)
            count(*previous, weight_between(previous->time_ms, refresh.time_ms));
        else
            finish_server(refresh);
        previous = refresh;
    }

    void finish()
    {
        if (previous)
            count(*previous, 0);
        write();
    }

private:
    void finish_server(const Kept& first)
    {
        if (previous)
            count(*previous, 0);
        write();
        const std::int64_t start = interval_start(first.time_ms);
        whole_from_ms = start == first.time_ms ? start : start + fold_ms;
    }

    void count(const Kept& refresh, std::int64_t weight_ms)
    {
        const std::int64_t start = interval_start(refresh.time_ms);
        if (start < whole_from_ms)
            return;
        Reckoned& interval = intervals[start];
        const Weighed gained = weighed(refresh.outcome, refresh.listeners, weight_ms);
        interval.weighed.off_air_ms += gained.off_air_ms;
        interval.weighed.on_air_ms += gained.on_air_ms;
        interval.weighed.listener_ms += gained.listener_ms;
        if (refresh.listeners && (!interval.most || *refresh.listeners > *interval.most)) {
            interval.most = refresh.listeners;
            interval.most_ms = refresh.time_ms;
        }
    }

    void write()
    {
        for (const auto& [start, interval] : intervals)
            update_interval(database, previous->server, start, interval);
        intervals.clear();
    }

    sqlite3* database;
    std::optional<Kept> previous;
    std::int64_t whole_from_ms = 0;
    std::map<std::int64_t, Reckoned> intervals;
};

void copy_refreshes_of_version_1(sqlite3* database)
{
    Statement select(database, "SELECT server, time_ms, outcome, listeners, unique_listeners, sources "
                               "FROM refreshes_1 ORDER BY server, time_ms, rowid");
    Statement insert(database, "INSERT INTO refreshes (server, time_ms, outcome, listeners, unique_listeners, total, "
                               "sources) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    Reckoning reckoning(database);
    while (select.step()) {
        const Kept refresh{select.integer(0), select.integer(1), outcome_of_number(select.integer(2)),
                           figure(select.maybe_integer(3))};
        const std::vector<SourceListeners> sources =
            select.is_null(5) ? std::vector<SourceListeners>{} : sources_of_version_1(select.text(5));
        insert.bind(1, refresh.server).bind(2, refresh.time_ms).bind(3, select.integer(2));
        insert.bind(4, refresh.listeners).bind(5, figure(select.maybe_integer(4))).bind(6, sources_total(sources));
        if (sources.empty())
            insert.bind_null(7);
        else
            insert.bind_blob(7, encoded_sources(database, sources));
        insert.run();
        reckoning.add(refresh);
    }
    reckoning.finish();
}

} // namespace

FileKind kind_of(std::int64_t user_version, const std::vector<std::string>& tables)
{
    if (user_version == 0 && tables.empty())
        return FileKind::empty;
    if (!has_all(tables, {"servers", "refreshes", "folded"}))
        return FileKind::not_a_history;
    if (user_version == 1)
        return FileKind::older;
    if (user_version == history_schema_version && has_all(tables, {"mounts", "songs"}))
        return FileKind::current;
    if (user_version > history_schema_version)
        return FileKind::newer;
    return FileKind::not_a_history;
}

std::int64_t user_version_of(sqlite3* database)
{
    Statement version(database, "PRAGMA user_version");
    version.step();
    return version.integer(0);
}

FileKind kind_of(sqlite3* database)
{
    std::vector<std::string> names;
    Statement select(database, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'");
    while (select.step())
        names.push_back(select.text(0));
    return kind_of(user_version_of(database), names);
}

void create_missing_tables(sqlite3* database)
{
    execute(database, tables, "crear el historial");
}

void create_history(sqlite3* database)
{
    create_missing_tables(database);
    execute(database, version_statement().c_str(), "crear el historial");
}

// Version 1 knew no mounts in a server's key, kept every mount of a refresh
// as text, and reckoned time off air by counting refreshes. Its servers get
// the first source's mount (""), its mounts the table of names, and its
// intervals the figures reckoned from time: from the refreshes where they are
// still kept, else from the count of refreshes, as well as it can be known.
void bring_up_to_date(sqlite3* database)
{
    execute(database,
            "ALTER TABLE servers RENAME TO servers_1; ALTER TABLE refreshes RENAME TO refreshes_1; "
            "ALTER TABLE folded RENAME TO folded_1; DROP INDEX IF EXISTS refreshes_by_server_and_time;",
            "poner al día el historial");
    execute(database, tables, "poner al día el historial");
    execute(database,
            "INSERT INTO servers (id, tipo, host, puerto, mount) SELECT id, tipo, host, puerto, '' FROM servers_1",
            "poner al día el historial");
    // Each refresh counted for one refresh interval.
    Statement intervals(
        database, "INSERT INTO folded (server, start_ms, refreshes, outcome, least, most, most_ms, listeners_sum, "
                  "listeners_count, total_sum, total_count, unique_most, server_peak, off_air_ms, on_air_ms, "
                  "listener_ms) SELECT server, start_ms, refreshes, outcome, least, most, NULL, listeners_sum, "
                  "listeners_count, total_sum, total_count, unique_most, NULL, off_air_ms, "
                  "MAX(0, MIN(?1, refreshes * ?2 - off_air_ms)), listeners_sum * ?2 FROM folded_1");
    intervals.bind(1, fold_ms).bind(2, refresh_interval_ms).run();
    copy_refreshes_of_version_1(database);
    execute(database, "DROP TABLE refreshes_1; DROP TABLE folded_1; DROP TABLE servers_1", "poner al día el historial");
    execute(database, version_statement().c_str(), "poner al día el historial");
}
