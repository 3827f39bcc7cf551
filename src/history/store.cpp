#include "history/store.h"

#include "history/history_file.h"
#include "history/recording.h"
#include "history/stored_sources.h"

#include <QStandardPaths>

using namespace recording;

namespace {

constexpr std::int64_t forget_every_ms = 60 * 60 * 1000;

// What the history keeps of a refresh: figures that are figures, the mounts
// kept, texts bounded, an HTTP status that is one.
Refresh kept_of(const Refresh& refresh, const std::string& mount)
{
    Refresh kept = refresh;
    kept.listeners = figure(refresh.listeners);
    kept.unique = figure(refresh.unique);
    kept.server_peak = figure(refresh.server_peak);
    kept.sources = kept_sources(refresh.sources, mount);
    if (refresh.http_status && (*refresh.http_status < 100 || *refresh.http_status > 999))
        kept.http_status.reset();
    kept.song = refresh.song && !refresh.song->empty() ? std::optional(bounded_text(*refresh.song)) : std::nullopt;
    if (refresh.stream_start)
        kept.stream_start = bounded_text(*refresh.stream_start);
    return kept;
}

std::optional<std::int64_t> known_server_id(sqlite3* database, const ServerKey& server)
{
    Statement select(database, "SELECT id FROM servers WHERE tipo = ?1 AND host = ?2 AND puerto = ?3 AND mount = ?4");
    select.bind(1, std::string_view(server.tipo)).bind(2, std::string_view(server.host));
    select.bind(3, std::string_view(server.puerto)).bind(4, std::string_view(server.mount));
    return select.step() ? std::optional(select.integer(0)) : std::nullopt;
}

std::int64_t server_id(sqlite3* database, const ServerKey& server)
{
    if (const auto known = known_server_id(database, server))
        return *known;
    Statement insert(database, "INSERT INTO servers (tipo, host, puerto, mount) VALUES (?1, ?2, ?3, ?4)");
    insert.bind(1, std::string_view(server.tipo)).bind(2, std::string_view(server.host));
    insert.bind(3, std::string_view(server.puerto)).bind(4, std::string_view(server.mount));
    insert.run();
    return sqlite3_last_insert_rowid(database);
}

// A refresh already kept next to a new one, as far as the new one needs it.
struct Neighbour
{
    std::int64_t time_ms = 0;
    Outcome outcome = Outcome::on_air;
    std::optional<std::int64_t> listeners;
    std::optional<std::int64_t> server_peak;
    std::optional<std::string> stream_start;
};

enum class Side {
    before,
    after,
};

std::optional<Neighbour> neighbour(sqlite3* database, std::int64_t server, std::int64_t time_ms, Side side)
{
    Statement select(database, side == Side::before
                                   ? "SELECT time_ms, outcome, listeners, server_peak, stream_start FROM refreshes "
                                     "WHERE server = ?1 AND time_ms < ?2 ORDER BY time_ms DESC LIMIT 1"
                                   : "SELECT time_ms, outcome, listeners, server_peak, stream_start FROM refreshes "
                                     "WHERE server = ?1 AND time_ms >= ?2 ORDER BY time_ms LIMIT 1");
    select.bind(1, server).bind(2, time_ms);
    if (!select.step())
        return std::nullopt;
    return Neighbour{select.integer(0), outcome_of_number(select.integer(1)), select.maybe_integer(2),
                     select.maybe_integer(3), select.maybe_text(4)};
}

// The number of the song row a refresh showing `title` belongs to: the
// server's song held, seen again, or a new one.
std::optional<std::int64_t> song_row(sqlite3* database, std::int64_t server, const std::optional<std::string>& title,
                                     std::int64_t time_ms)
{
    if (!title)
        return std::nullopt;
    Statement held(database, "SELECT id, title, last_ms FROM songs WHERE server = ?1 AND first_ms <= ?2 "
                             "ORDER BY first_ms DESC LIMIT 1");
    held.bind(1, server).bind(2, time_ms);
    if (held.step() && continues(SongHeld{held.text(1), held.integer(2)}, *title, time_ms)) {
        Statement seen(database, "UPDATE songs SET last_ms = MAX(last_ms, ?2) WHERE id = ?1");
        seen.bind(1, held.integer(0)).bind(2, time_ms).run();
        return held.integer(0);
    }
    Statement insert(database, "INSERT INTO songs (server, title, first_ms, last_ms) VALUES (?1, ?2, ?3, ?3)");
    insert.bind(1, server).bind(2, std::string_view(*title)).bind(3, time_ms).run();
    return sqlite3_last_insert_rowid(database);
}

void insert_refresh(sqlite3* database, std::int64_t server, const Refresh& refresh,
                    const std::optional<std::int64_t>& song, const std::optional<std::int64_t>& peak_rose)
{
    Statement insert(database, "INSERT INTO refreshes (server, time_ms, outcome, listeners, unique_listeners, total, "
                               "sources, http_status, song, server_peak, peak_rose, stream_start) "
                               "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
    insert.bind(1, server).bind(2, refresh.time_ms).bind(3, stored_number(refresh.outcome));
    insert.bind(4, refresh.listeners).bind(5, refresh.unique).bind(6, sources_total(refresh.sources));
    if (refresh.sources.empty())
        insert.bind_null(7);
    else
        insert.bind_blob(7, encoded_sources(database, refresh.sources));
    insert.bind(8, refresh.http_status ? std::optional<std::int64_t>(*refresh.http_status) : std::nullopt);
    insert.bind(9, song).bind(10, refresh.server_peak).bind(11, peak_rose).bind(12, refresh.stream_start);
    insert.run();
}

// Adds a refresh to its five-minute interval: its figures, and the time it
// counts for as far as that is known yet. The best outcome of an interval is
// kept (the stored order is the order of preference); the time of its most
// listeners is the first time they were counted.
void fold_into_interval(sqlite3* database, std::int64_t server, const Refresh& refresh,
                        const std::optional<std::int64_t>& peak_rose, const Weighed& counted)
{
    Statement fold(database,
                   "INSERT INTO folded (server, start_ms, refreshes, outcome, least, most, most_ms, listeners_sum, "
                   "listeners_count, total_sum, total_count, unique_most, server_peak, off_air_ms, on_air_ms, "
                   "listener_ms) VALUES (?1, ?2, 1, ?3, ?4, ?4, CASE WHEN ?4 IS NULL THEN NULL ELSE ?5 END, "
                   "COALESCE(?4, 0), ?4 IS NOT NULL, COALESCE(?6, 0), ?6 IS NOT NULL, ?7, ?8, ?9, ?10, ?11) "
                   "ON CONFLICT (server, start_ms) DO UPDATE SET refreshes = refreshes + 1, "
                   "outcome = MIN(outcome, excluded.outcome), "
                   "least = MIN(COALESCE(least, excluded.least), COALESCE(excluded.least, least)), "
                   "most = MAX(COALESCE(most, excluded.most), COALESCE(excluded.most, most)), "
                   "most_ms = CASE WHEN excluded.most IS NULL THEN most_ms "
                   "WHEN most IS NULL OR excluded.most > most OR (excluded.most = most AND excluded.most_ms < most_ms) "
                   "THEN excluded.most_ms ELSE most_ms END, "
                   "listeners_sum = listeners_sum + excluded.listeners_sum, "
                   "listeners_count = listeners_count + excluded.listeners_count, "
                   "total_sum = total_sum + excluded.total_sum, total_count = total_count + excluded.total_count, "
                   "unique_most = MAX(COALESCE(unique_most, excluded.unique_most), "
                   "COALESCE(excluded.unique_most, unique_most)), "
                   "server_peak = MAX(COALESCE(server_peak, excluded.server_peak), "
                   "COALESCE(excluded.server_peak, server_peak)), "
                   "off_air_ms = off_air_ms + excluded.off_air_ms, on_air_ms = on_air_ms + excluded.on_air_ms, "
                   "listener_ms = listener_ms + excluded.listener_ms");
    fold.bind(1, server).bind(2, interval_start(refresh.time_ms)).bind(3, stored_number(refresh.outcome));
    fold.bind(4, refresh.listeners).bind(5, refresh.time_ms).bind(6, sources_total(refresh.sources));
    fold.bind(7, refresh.unique).bind(8, peak_rose).bind(9, counted.off_air_ms).bind(10, counted.on_air_ms);
    fold.bind(11, counted.listener_ms).run();
}

// The refresh before a new one counts from now on until the new one, no
// longer until the one after it (when the new one came in between), or no
// longer for nothing (when the new one is the last).
void count_again(sqlite3* database, std::int64_t server, const Neighbour& before, std::int64_t counted_until_ms,
                 std::optional<std::int64_t> counted_before_ms)
{
    const std::int64_t was = counted_before_ms ? weight_between(before.time_ms, *counted_before_ms) : 0;
    const Weighed gone = weighed(before.outcome, before.listeners, was);
    const Weighed now = weighed(before.outcome, before.listeners, weight_between(before.time_ms, counted_until_ms));
    Statement update(database, "UPDATE folded SET off_air_ms = off_air_ms + ?3, on_air_ms = on_air_ms + ?4, "
                               "listener_ms = listener_ms + ?5 WHERE server = ?1 AND start_ms = ?2");
    update.bind(1, server).bind(2, interval_start(before.time_ms)).bind(3, now.off_air_ms - gone.off_air_ms);
    update.bind(4, now.on_air_ms - gone.on_air_ms).bind(5, now.listener_ms - gone.listener_ms).run();
}

// The newest refresh kept of any server, found by each server's index.
std::optional<std::int64_t> newest_kept(sqlite3* database)
{
    Statement select(database,
                     "SELECT MAX((SELECT MAX(time_ms) FROM refreshes WHERE server = servers.id)) FROM servers");
    return select.step() ? select.maybe_integer(0) : std::nullopt;
}

void forget_refreshes_before(sqlite3* database, std::int64_t before_ms)
{
    Statement forget(database, "DELETE FROM refreshes WHERE server IN (SELECT id FROM servers) AND time_ms < ?1");
    forget.bind(1, before_ms).run();
}

std::vector<HistoryPoint> raw_points(sqlite3* database, std::int64_t server, std::int64_t from_ms, std::int64_t to_ms,
                                     Sources sources)
{
    Statement select(database, std::string("SELECT refreshes.time_ms, refreshes.outcome, refreshes.listeners, "
                                           "refreshes.unique_listeners, refreshes.total, refreshes.peak_rose, "
                                           "songs.title, ")
                                   + (sources == Sources::read ? "refreshes.sources" : "NULL")
                                   + " FROM refreshes LEFT JOIN songs ON songs.id = refreshes.song "
                                     "WHERE refreshes.server = ?1 AND refreshes.time_ms BETWEEN ?2 AND ?3 "
                                     "ORDER BY refreshes.time_ms");
    select.bind(1, server).bind(2, from_ms).bind(3, to_ms);
    MountNames names(database);
    std::vector<HistoryPoint> points;
    while (select.step()) {
        HistoryPoint point;
        point.time_ms = select.integer(0);
        point.outcome = outcome_of_number(select.integer(1));
        point.most = point.least = select.maybe_integer(2);
        if (point.most)
            point.listeners = static_cast<double>(*point.most);
        point.unique = select.maybe_integer(3);
        point.total = select.maybe_real(4);
        point.server_peak = select.maybe_integer(5);
        point.song = select.maybe_text(6);
        if (!select.is_null(7))
            point.sources = names.decoded(select.blob(7));
        points.push_back(std::move(point));
    }
    return points;
}

std::vector<HistoryPoint> folded_points(sqlite3* database, std::int64_t server, std::int64_t from_ms,
                                        std::int64_t to_ms)
{
    Statement select(database, "SELECT start_ms, outcome, least, most, 1.0 * listeners_sum / listeners_count, "
                               "1.0 * total_sum / total_count, unique_most, off_air_ms, on_air_ms, listener_ms, "
                               "most_ms, server_peak FROM folded "
                               "WHERE server = ?1 AND start_ms BETWEEN ?2 AND ?3 ORDER BY start_ms");
    select.bind(1, server).bind(2, interval_start(std::max<std::int64_t>(from_ms, 0))).bind(3, to_ms);
    std::vector<HistoryPoint> points;
    while (select.step()) {
        HistoryPoint point;
        point.time_ms = select.integer(0);
        point.span_ms = fold_ms;
        point.outcome = outcome_of_number(select.integer(1));
        point.least = select.maybe_integer(2);
        point.most = select.maybe_integer(3);
        point.listeners = select.maybe_real(4);
        point.total = select.maybe_real(5);
        point.unique = select.maybe_integer(6);
        point.off_air_ms = select.integer(7);
        point.on_air_ms = select.integer(8);
        point.listener_ms = select.maybe_real(9).value_or(0);
        point.most_ms = select.maybe_integer(10);
        point.server_peak = select.maybe_integer(11);
        points.push_back(std::move(point));
    }
    return points;
}

} // namespace

HistoryStore::HistoryStore(QString path) : file(std::make_unique<HistoryConnection>(std::move(path))) {}

HistoryStore::~HistoryStore() = default;

bool HistoryStore::record(const ServerKey& server, const Refresh& given)
{
    if (given.time_ms < 0 || given.time_ms > latest_stamp_ms)
        return false;
    const Refresh refresh = kept_of(given, server.mount);
    std::optional<std::int64_t> trusted;
    const bool recorded = file->run([&](sqlite3* database) {
        Transaction transaction(database);
        const std::int64_t id = server_id(database, server);
        const auto before = neighbour(database, id, refresh.time_ms, Side::before);
        const auto after = neighbour(database, id, refresh.time_ms, Side::after);
        if ((before && too_near(refresh.time_ms, before->time_ms))
            || (after && too_near(refresh.time_ms, after->time_ms)))
            return false;
        const bool forgets =
            !forgotten || refresh.time_ms < forgotten_at_ms || refresh.time_ms - forgotten_at_ms >= forget_every_ms;
        trusted = forgets ? std::optional(trusted_time(refresh.time_ms, newest_kept(database))) : std::nullopt;

        const auto peak_rose = risen_peak(
            before ? std::optional(PeakSeen{before->time_ms, before->server_peak, before->stream_start}) : std::nullopt,
            PeakSeen{refresh.time_ms, refresh.server_peak, refresh.stream_start});
        insert_refresh(database, id, refresh, song_row(database, id, refresh.song, refresh.time_ms), peak_rose);
        const std::int64_t counts_for = after ? weight_between(refresh.time_ms, after->time_ms) : 0;
        fold_into_interval(database, id, refresh, peak_rose, weighed(refresh.outcome, refresh.listeners, counts_for));
        if (before)
            count_again(database, id, *before, refresh.time_ms, after ? std::optional(after->time_ms) : std::nullopt);
        if (trusted)
            forget_refreshes_before(database, *trusted - raw_kept_ms);
        transaction.commit();
        return true;
    });
    if (recorded && trusted) {
        forgotten = true;
        forgotten_at_ms = *trusted;
    }
    return recorded;
}

bool HistoryStore::knows(const ServerKey& server)
{
    return file->run([&](sqlite3* database) { return known_server_id(database, server).has_value(); });
}

std::vector<HistoryPoint> HistoryStore::points(const ServerKey& server, std::int64_t from_ms, std::int64_t to_ms,
                                               Grain grain, Sources sources)
{
    return file->run([&](sqlite3* database) {
        const auto id = known_server_id(database, server);
        if (!id)
            return std::vector<HistoryPoint>{};
        return grain == Grain::five_minutes ? folded_points(database, *id, from_ms, to_ms)
                                            : raw_points(database, *id, from_ms, to_ms, sources);
    });
}

std::vector<SongSeen> HistoryStore::songs(const ServerKey& server, std::int64_t from_ms, std::int64_t to_ms)
{
    return file->run([&](sqlite3* database) {
        std::vector<SongSeen> songs;
        const auto id = known_server_id(database, server);
        if (!id)
            return songs;
        // Songs follow each other: of those begun before the range, only the last can reach into it.
        Statement select(
            database, "SELECT * FROM (SELECT title, first_ms, last_ms FROM songs WHERE server = ?1 AND first_ms < ?2 "
                      "ORDER BY first_ms DESC LIMIT 1) WHERE last_ms >= ?2 UNION ALL "
                      "SELECT title, first_ms, last_ms FROM songs WHERE server = ?1 AND first_ms BETWEEN ?2 AND ?3 "
                      "ORDER BY 2");
        select.bind(1, *id).bind(2, from_ms).bind(3, to_ms);
        while (select.step())
            songs.push_back({select.text(0), select.integer(1), select.integer(2)});
        return songs;
    });
}

std::optional<MovedAside> HistoryStore::take_moved_aside()
{
    return file->take_moved_aside();
}

QString default_history_file()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
           + QStringLiteral("/quentova-stats/historial.sqlite3");
}
