// Any readings recorded into a new history read back as what the history
// keeps: figures from 0 to a billion, the followed mount with at most twenty
// others and one sum, bounded titles, one refresh of a server per half
// interval, oldest first, and no interval with negative time.
#include "history/store.h"

#include <QFile>
#include <QTemporaryDir>

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr std::int64_t largest_figure = 1'000'000'000;
constexpr std::size_t longest_text_bytes = 300 * 4;

// Removed when the fuzzer exits normally; fuzz.sh gives it a temporary folder of its own for the other cases.
QString scratch_file(const char* name)
{
    static const QTemporaryDir directory;
    return directory.filePath(QLatin1String(name));
}

void require(bool holds)
{
    if (!holds)
        std::abort();
}

std::optional<std::int64_t> any_figure(FuzzedDataProvider& input)
{
    switch (input.ConsumeIntegralInRange(0, 3)) {
    case 0:
        return std::nullopt;
    case 1:
        return input.ConsumeIntegralInRange<std::int64_t>(0, largest_figure);
    case 2:
        return input.ConsumeIntegralInRange<std::int64_t>(largest_figure - 2, largest_figure + 2);
    default:
        return input.ConsumeIntegral<std::int64_t>();
    }
}

// Up to thousands of mounts, their names from one stem (NUL and tabs as
// likely as any byte), some of them repeated, with any listeners.
std::vector<SourceListeners> any_sources(FuzzedDataProvider& input)
{
    const int count = input.ConsumeBool() ? input.ConsumeIntegralInRange(0, 4) : input.ConsumeIntegralInRange(0, 3000);
    const std::string stem = input.ConsumeRandomLengthString(12);
    const int names = input.ConsumeIntegralInRange(1, 5000);
    const auto step = input.ConsumeIntegral<std::uint64_t>();
    std::vector<SourceListeners> sources;
    for (int index = 0; index < count; ++index) {
        // Wrapping unsigned arithmetic: huge, negative and ordinary figures alike.
        const auto listeners = static_cast<std::int64_t>(step * static_cast<std::uint64_t>(index + 1));
        sources.push_back({stem + std::to_string(index % names), index % 7 ? listeners % 1000 : listeners});
    }
    return sources;
}

Refresh any_refresh(FuzzedDataProvider& input, std::int64_t& time_ms)
{
    // Mostly a refresh interval or so later; sometimes back, or days away either way.
    time_ms += input.ConsumeBool() ? input.ConsumeIntegralInRange<std::int64_t>(-20000, 40000)
                                   : input.ConsumeIntegralInRange<std::int64_t>(-12 * day_ms, 12 * day_ms);
    Refresh refresh;
    refresh.time_ms = time_ms;
    refresh.outcome = static_cast<Outcome>(input.ConsumeIntegralInRange(0, 3));
    refresh.listeners = any_figure(input);
    refresh.unique = any_figure(input);
    refresh.server_peak = any_figure(input);
    if (input.ConsumeBool())
        refresh.http_status = input.ConsumeIntegral<int>();
    if (input.ConsumeBool())
        refresh.song = input.ConsumeRandomLengthString(700);
    if (input.ConsumeBool())
        refresh.stream_start = input.ConsumeRandomLengthString(40);
    refresh.sources = any_sources(input);
    return refresh;
}

// `newest`: the newest stamp recorded of any server, which forgetting trusts no further than.
void check_points(HistoryStore& store, const ServerKey& server, const std::vector<std::int64_t>& recorded,
                  std::int64_t newest)
{
    const auto raw = store.points(server, 0, INT64_MAX, Grain::each_refresh, Sources::read);
    for (std::size_t index = 0; index < raw.size(); ++index) {
        const HistoryPoint& point = raw[index];
        require(index == 0 || 2 * (point.time_ms - raw[index - 1].time_ms) >= refresh_interval_ms);
        require(!point.listeners || (*point.listeners >= 0 && *point.listeners <= largest_figure));
        require(!point.unique || (*point.unique >= 0 && *point.unique <= largest_figure));
        require(!point.server_peak || (*point.server_peak >= 0 && *point.server_peak <= largest_figure));
        require(!point.total || *point.total >= 0);
        require(point.sources.size() <= 22);
        for (const SourceListeners& source : point.sources)
            require(source.listeners >= 0 && source.mount.size() <= longest_text_bytes);
        require(!point.song || (!point.song->empty() && point.song->size() <= longest_text_bytes));
    }
    // Nothing of the nine days before the newest stamp is forgotten.
    for (const std::int64_t time : recorded) {
        if (time >= newest - HistoryStore::raw_days * day_ms)
            require(
                std::any_of(raw.begin(), raw.end(), [&](const HistoryPoint& point) { return point.time_ms == time; }));
    }
    for (const HistoryPoint& interval : store.points(server, 0, INT64_MAX, Grain::five_minutes)) {
        require(interval.on_air_ms >= 0 && interval.off_air_ms >= 0 && interval.listener_ms >= 0);
        require(!interval.most || (*interval.most >= 0 && *interval.most <= largest_figure));
        require(!interval.listeners || (*interval.listeners >= 0 && *interval.listeners <= largest_figure));
    }
    for (const SongSeen& song : store.songs(server, 0, INT64_MAX))
        require(!song.title.empty() && song.title.size() <= longest_text_bytes && song.first_ms <= song.last_ms);
    require(store.knows(server) == !recorded.empty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const QString path = scratch_file("historial.sqlite3");
    for (const char* ending : {"", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(ending));
    const ServerKey servers[] = {{"Icecast", "127.0.0.1", "8000", input.ConsumeRandomLengthString(20)},
                                 {"Shoutcast v2", "127.0.0.1", "8000", ""}};
    std::vector<std::int64_t> recorded[2];
    try {
        HistoryStore store(path);
        std::int64_t time_ms = 1798977600000;
        for (int count = 0; count < 40 && input.remaining_bytes() > 0; ++count) {
            const int which = input.ConsumeIntegralInRange(0, 1);
            const Refresh refresh = any_refresh(input, time_ms);
            if (store.record(servers[which], refresh))
                recorded[which].push_back(refresh.time_ms);
        }
        std::int64_t newest = 0;
        for (const auto& times : recorded)
            newest = std::max(newest, times.empty() ? 0 : *std::max_element(times.begin(), times.end()));
        for (int which = 0; which < 2; ++which)
            check_points(store, servers[which], recorded[which], newest);
    } catch (const HistoryError&) {
        std::abort(); // a new file in a folder of its own always records
    }
    return 0;
}
