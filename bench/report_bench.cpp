// What the audience report costs on the interface thread, from history made in
// memory (the store's reads are measured in history_bench): the report of 30
// days and of a year of five-minute intervals, with the window's texts of its
// tables; the window's whole refresh of 30 days; a day's song table from its
// refreshes; and the CSV export of 30 days of refreshes and of a day of a
// server that lists a thousand mounts.
#include "history/csv.h"
#include "history/report.h"
#include "history/report_window.h"

#include <QApplication>
#include <QComboBox>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

namespace {

constexpr std::int64_t refresh_ms = 15000;
constexpr std::int64_t fold_ms = 5 * 60 * 1000;
constexpr std::int64_t song_ms = 4 * 60 * 1000;
// 2027-01-03 12:00:00 UTC.
constexpr std::int64_t now_ms = 1798977600000;

const QTimeZone madrid("Europe/Madrid");

// A daily wave of listeners, off air a few minutes a day.
std::int64_t listeners_at(std::int64_t time_ms)
{
    const std::int64_t minute_of_day = (time_ms % day_ms) / 60000;
    return 20 + (minute_of_day * 7) % 60;
}

bool off_air_at(std::int64_t time_ms)
{
    const std::int64_t minute_of_day = (time_ms % day_ms) / 60000;
    return minute_of_day >= 600 && minute_of_day < 604;
}

std::vector<HistoryPoint> intervals_of(std::int64_t days)
{
    std::vector<HistoryPoint> points;
    for (std::int64_t start = now_ms - days * day_ms; start < now_ms; start += fold_ms) {
        HistoryPoint point;
        point.time_ms = start;
        point.span_ms = fold_ms;
        const bool off = off_air_at(start);
        point.on_air_ms = off ? 0 : fold_ms;
        point.off_air_ms = off ? fold_ms : 0;
        const std::int64_t listeners = listeners_at(start);
        point.listeners = static_cast<double>(listeners);
        point.listener_ms = static_cast<double>(listeners * point.on_air_ms);
        point.most = listeners + 2;
        point.most_ms = start + 2 * refresh_ms;
        if ((start / fold_ms) % 37 == 0)
            point.server_peak = listeners + 5;
        points.push_back(point);
    }
    return points;
}

std::vector<SongSeen> songs_of(std::int64_t from_ms, std::int64_t to_ms)
{
    std::vector<SongSeen> songs;
    for (std::int64_t start = from_ms; start < to_ms; start += song_ms) {
        const std::string number = std::to_string(start / song_ms % 5000);
        songs.push_back({"Artista " + number + " - Canción de prueba " + number, start, start + song_ms - refresh_ms});
    }
    return songs;
}

std::vector<HistoryPoint> refreshes_of(std::int64_t from_ms, std::int64_t to_ms, int mounts)
{
    std::vector<HistoryPoint> points;
    for (std::int64_t time = from_ms; time < to_ms; time += refresh_ms) {
        HistoryPoint point;
        point.time_ms = time;
        point.outcome = off_air_at(time) ? Outcome::unreachable : Outcome::on_air;
        if (point.outcome == Outcome::on_air) {
            point.listeners = static_cast<double>(listeners_at(time));
            point.most = point.least = listeners_at(time);
            for (int mount = 0; mount < mounts; ++mount)
                point.sources.push_back({"/mount" + std::to_string(mount) + ".mp3", listeners_at(time + mount)});
        }
        points.push_back(point);
    }
    return points;
}

QDate today()
{
    return QDateTime::fromMSecsSinceEpoch(now_ms, madrid).date();
}

void report_with_texts(benchmark::State& state, std::int64_t days)
{
    const std::vector<HistoryPoint> intervals = intervals_of(days);
    const std::vector<SongSeen> songs = songs_of(now_ms - days * day_ms, now_ms);
    const ReportPeriod period = last_days(today(), static_cast<int>(days));
    state.counters["intervals"] = static_cast<double>(intervals.size());
    state.counters["songs"] = static_cast<double>(songs.size());
    for (auto _ : state) {
        const Report report = build_report(intervals, songs, period, now_ms, madrid);
        benchmark::DoNotOptimize(day_table(report, madrid));
        benchmark::DoNotOptimize(daypart_table(report));
    }
}

void BM_ReportOfThirtyDays(benchmark::State& state)
{
    report_with_texts(state, 30);
}
BENCHMARK(BM_ReportOfThirtyDays)->Unit(benchmark::kMillisecond);

void BM_ReportOfAYear(benchmark::State& state)
{
    report_with_texts(state, 365);
}
BENCHMARK(BM_ReportOfAYear)->Unit(benchmark::kMillisecond);

// The window's source, answering from memory.
class MemorySource : public ReportSource
{
public:
    std::vector<HistoryPoint> intervals(std::int64_t from, std::int64_t to) override
    {
        return within(all_intervals, from, to);
    }
    std::vector<HistoryPoint> refreshes(std::int64_t from, std::int64_t to) override
    {
        return within(day_refreshes, from, to);
    }
    std::vector<SongSeen> songs(std::int64_t from, std::int64_t to) override
    {
        std::vector<SongSeen> kept;
        std::copy_if(all_songs.begin(), all_songs.end(), std::back_inserter(kept),
                     [&](const SongSeen& song) { return song.last_ms >= from && song.first_ms < to; });
        return kept;
    }

    const std::vector<HistoryPoint> all_intervals = intervals_of(30);
    const std::vector<SongSeen> all_songs = songs_of(now_ms - 30 * day_ms, now_ms);
    const std::vector<HistoryPoint> day_refreshes = refreshes_of(now_ms - 2 * day_ms, now_ms, 0);

private:
    static std::vector<HistoryPoint> within(const std::vector<HistoryPoint>& points, std::int64_t from, std::int64_t to)
    {
        std::vector<HistoryPoint> kept;
        std::copy_if(points.begin(), points.end(), std::back_inserter(kept),
                     [&](const HistoryPoint& point) { return point.time_ms >= from && point.time_ms < to; });
        return kept;
    }
};

// The window's refresh of the last 30 days: the report, its tables filled, and today's songs.
void BM_WindowRefreshOfThirtyDays(benchmark::State& state)
{
    MemorySource source;
    ReportWindow window(
        source, [] { return now_ms; }, madrid);
    window.findChild<QComboBox*>()->setCurrentIndex(1);
    for (auto _ : state)
        window.refresh();
}
BENCHMARK(BM_WindowRefreshOfThirtyDays)->Unit(benchmark::kMillisecond);

void BM_SongsOfADay(benchmark::State& state)
{
    const QDate day = today().addDays(-1);
    const std::int64_t start = day.startOfDay(madrid).toMSecsSinceEpoch();
    const std::vector<HistoryPoint> refreshes = refreshes_of(start, start + day_ms + song_ms, 0);
    const std::vector<SongSeen> songs = songs_of(start, start + day_ms);
    state.counters["refreshes"] = static_cast<double>(refreshes.size());
    state.counters["songs"] = static_cast<double>(songs.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(song_table(song_rows(refreshes, songs, day, madrid), madrid));
}
BENCHMARK(BM_SongsOfADay)->Unit(benchmark::kMillisecond);

// The export of `days` of refreshes each listing `mounts` mounts.
void export_refreshes(benchmark::State& state, std::int64_t days, int mounts)
{
    const std::vector<HistoryPoint> points = refreshes_of(now_ms - days * day_ms, now_ms, mounts);
    std::size_t size = 0;
    for (auto _ : state)
        size = history_csv(points, madrid).size();
    state.counters["points"] = static_cast<double>(points.size());
    state.counters["MB"] = static_cast<double>(size) / 1e6;
}

void BM_ExportThirtyDaysOfRefreshes(benchmark::State& state)
{
    export_refreshes(state, 30, 2);
}
BENCHMARK(BM_ExportThirtyDaysOfRefreshes)->Unit(benchmark::kMillisecond);

void BM_ExportADayOfAThousandMounts(benchmark::State& state)
{
    export_refreshes(state, 1, 1000);
}
BENCHMARK(BM_ExportADayOfAThousandMounts)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char* argv[])
{
    // The window is drawn nowhere; no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
