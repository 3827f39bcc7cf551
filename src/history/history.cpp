#include "history/history.h"

std::chrono::milliseconds length_of(HistoryRange range)
{
    using namespace std::chrono_literals;
    switch (range) {
    case HistoryRange::hour:
        return 1h;
    case HistoryRange::day:
        return 24h;
    case HistoryRange::week:
        return 7 * 24h;
    case HistoryRange::month:
        return 30 * 24h;
    }
    return 24h;
}

Refresh refresh_of(const Reading& reading, std::int64_t time_ms)
{
    Refresh refresh;
    refresh.time_ms = time_ms;
    refresh.outcome = reading.on_air ? Outcome::on_air : Outcome::no_stream;
    refresh.listeners = reading.listeners;
    refresh.unique = reading.unique;
    refresh.sources = reading.sources;
    refresh.song = reading.song;
    refresh.server_peak = reading.server_peak;
    refresh.stream_start = reading.stream_start;
    return refresh;
}

std::int64_t now_ms()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}
