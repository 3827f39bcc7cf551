#pragma once

#include "history/history.h"
#include "history/recording.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

class HistoryConnection;

// Why the history could not be kept or read this time.
class HistoryError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// What became of a file at the history's path that could not be kept: it was
// moved aside, never deleted, and a new history put in its place.
struct MovedAside
{
    QString moved_to;               // where the old file is now
    bool damaged = true;            // damaged, or another program's database
    std::int64_t rows_salvaged = 0; // rows of the damaged file that read, copied into the new history

    bool operator==(const MovedAside&) const = default;
};

// How finely points are read: each refresh, or one point per five minutes.
enum class Grain {
    each_refresh,
    five_minutes,
};

// Whether each refresh's mounts are read (for the export; the chart draws
// none, and reading them takes most of the time).
enum class Sources {
    left_out,
    read,
};

// The listener history of every server watched, in one SQLite file per user.
// Each refresh is committed on its own, together with its five-minute
// interval's least, most and mean listeners and its time on and off air;
// refreshes older than `raw_days` live on in their intervals alone. The file
// is opened when first needed and again after a failure, so a fault mended
// meanwhile heals at the next refresh.
class HistoryStore
{
public:
    static constexpr std::int64_t schema_version = 2; // the file's user_version
    static constexpr std::int64_t fold_ms = recording::fold_ms;
    static constexpr std::int64_t raw_days = recording::raw_days;

    explicit HistoryStore(QString file);
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    // Records a refresh of the server, unless the history already holds one of
    // it less than half a refresh interval away (two monitors of one server, or
    // presses in a row). True when recorded. Throws HistoryError.
    bool record(const ServerKey& server, const Refresh& refresh);

    // Whether the history holds anything of the server. Throws HistoryError.
    bool knows(const ServerKey& server);

    // The server's points from `from_ms` up to `to_ms`, oldest first. Throws HistoryError.
    std::vector<HistoryPoint> points(const ServerKey& server, std::int64_t from_ms, std::int64_t to_ms, Grain grain,
                                     Sources sources = Sources::left_out);

    // The songs of the server's followed stream heard from `from_ms` up to
    // `to_ms`, oldest first. Throws HistoryError.
    std::vector<SongSeen> songs(const ServerKey& server, std::int64_t from_ms, std::int64_t to_ms);

    // What was moved aside since this was last asked, if anything was.
    std::optional<MovedAside> take_moved_aside();

private:
    std::unique_ptr<HistoryConnection> file;
    // Old raw refreshes are forgotten about once an hour: the trusted time of
    // the refresh that last did, and whether one has since this opened.
    std::int64_t forgotten_at_ms = 0;
    bool forgotten = false;
};

// The history file of this user: in the platform's folder for application
// data (~/.local/share on Linux, %LOCALAPPDATA% on Windows).
QString default_history_file();
