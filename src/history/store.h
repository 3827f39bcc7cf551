#pragma once

#include "history/history.h"

#include <QString>

#include <memory>
#include <stdexcept>
#include <utility>

struct sqlite3;

// Why the history could not be kept or read this time.
class HistoryError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The listener history of every server watched, in one SQLite file per user.
// Each refresh is committed on its own, together with its five-minute
// interval's least, most and mean listeners and time off air; refreshes older
// than `raw_days` live on in their intervals alone. The file is opened when first needed and
// again after a failure, so a fault mended meanwhile heals at the next refresh.
class HistoryStore
{
public:
    static constexpr int schema_version = 1;
    static constexpr std::int64_t fold_ms = 5 * 60 * 1000;
    static constexpr std::int64_t raw_days = 9;

    explicit HistoryStore(QString file);
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    // Throws HistoryError; a damaged file is first moved aside and a new one begun.
    void record(const ServerKey& server, const Refresh& refresh);

    // The server's points from `from_ms` up to `to_ms`, oldest first: each
    // refresh, or, with `folded`, one point per five minutes. A refresh's
    // mounts are read only `with_sources` (for the export: the chart draws
    // none, and reading them takes most of the time). Throws HistoryError.
    std::vector<HistoryPoint> points(const ServerKey& server, std::int64_t from_ms, std::int64_t to_ms, bool folded,
                                     bool with_sources = false);

    // Where a damaged file was moved to since this was last asked, if one was.
    QString take_moved_aside() { return std::exchange(moved_aside_to, QString()); }

private:
    sqlite3* database();
    void open();
    void close();
    void forget_old_refreshes(std::int64_t now_ms);
    template <typename Work>
    auto guarded(Work work);

    QString path;
    sqlite3* handle = nullptr;
    QString moved_aside_to;
    std::int64_t forgotten_until_ms = 0;
};

// The history file of this user: in the platform's folder for application
// data (~/.local/share on Linux, %LOCALAPPDATA% on Windows).
QString default_history_file();
