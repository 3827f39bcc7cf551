#include "history/stored_report.h"

#include <algorithm>

template <typename Read>
auto StoredReport::guarded(Read read) -> decltype(read())
{
    try {
        return read();
    } catch (const HistoryError& failure) {
        failed(failure.what());
        return {};
    }
}

std::vector<HistoryPoint> StoredReport::intervals(std::int64_t from_ms, std::int64_t to_ms)
{
    return guarded([&] {
        std::vector<HistoryPoint> points = store.points(followed, from_ms, to_ms - 1, Grain::five_minutes);
        // The store gives the interval that holds `from_ms` too, and reads up to
        // `to_ms` inclusive; the report counts those that start in [from_ms, to_ms).
        std::erase_if(points, [&](const HistoryPoint& point) { return point.time_ms < from_ms; });
        return points;
    });
}

std::vector<HistoryPoint> StoredReport::refreshes(std::int64_t from_ms, std::int64_t to_ms)
{
    return guarded([&] { return store.points(followed, from_ms, to_ms - 1, Grain::each_refresh); });
}

std::vector<SongSeen> StoredReport::songs(std::int64_t from_ms, std::int64_t to_ms)
{
    return guarded([&] { return store.songs(followed, from_ms, to_ms); });
}
