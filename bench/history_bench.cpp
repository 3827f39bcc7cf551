// What the listener history costs: recording one refresh into a file that
// holds a year of refreshes every 15 s with a song changing every 4 minutes,
// reading a range for the chart and a day's songs, drawing a day and thirty
// days of it, recording a refresh of a server with a thousand mounts, and the
// file's size after that year. The year is recorded through the store itself,
// refresh by refresh, in a folder given by HISTORY_BENCH_YEAR_DIR (a tmpfs such
// as /dev/shm makes it quick); the timed records go to a copy of it in TMPDIR,
// on the disk a user's file would be on.
#include "history/history_chart.h"
#include "history/store.h"

#include <QApplication>
#include <QImage>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

namespace {

constexpr std::int64_t interval_ms = 15000;
constexpr std::int64_t year_ms = 365 * day_ms;
// 2027-01-03 12:00:00 UTC.
constexpr std::int64_t now_ms = 1798977600000;

const ServerKey server{"Icecast", "127.0.0.1", "8000"};

Refresh refresh_at(std::int64_t time_ms)
{
    // A daily wave of listeners on two mounts, off air a few minutes a day, a
    // song every four minutes and the server's own peak a little above.
    const std::int64_t minute_of_day = (time_ms % day_ms) / 60000;
    const std::int64_t listeners = 20 + (minute_of_day * 7) % 60;
    Refresh refresh{time_ms, Outcome::on_air, listeners, std::nullopt, {{"/live.mp3", listeners}, {"/live.aac", 8}}};
    if (minute_of_day >= 600 && minute_of_day < 604) {
        refresh = Refresh{time_ms, Outcome::unreachable, std::nullopt, std::nullopt, {}};
        return refresh;
    }
    const std::int64_t song = time_ms / (4 * 60000);
    refresh.song =
        "Intérprete " + std::to_string(song % 997) + " - Canción de la rotación número " + std::to_string(song);
    refresh.server_peak = 60 + minute_of_day / 10;
    refresh.stream_start = "Sun, 03 Jan 2027 00:00:00 +0100";
    return refresh;
}

// A file with a year of refreshes every 15 s, recorded as the program records them.
struct YearOfHistory
{
    YearOfHistory()
    {
        const QString year_folder = qEnvironmentVariable("HISTORY_BENCH_YEAR_DIR", made.path());
        built = year_folder + QStringLiteral("/year.sqlite3");
        if (!QFile::exists(built)) {
            const auto start = std::chrono::steady_clock::now();
            HistoryStore store(built + QStringLiteral(".partial"));
            for (std::int64_t time = now_ms - year_ms; time < now_ms; time += interval_ms)
                store.record(server, refresh_at(time));
            QFile::rename(built + QStringLiteral(".partial"), built);
            for (const char* companion : {"-wal", "-shm"})
                QFile::remove(built + QStringLiteral(".partial") + QLatin1String(companion));
            std::fprintf(stderr, "A year of refreshes recorded in %.0f s\n",
                         std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
    }

    QTemporaryDir made;
    QString built;
};

YearOfHistory& year()
{
    static YearOfHistory instance;
    return instance;
}

// A copy of the year's file on the disk TMPDIR names, for the timed work.
QString copy_of_year(const QTemporaryDir& folder)
{
    const QString copy = folder.filePath(QStringLiteral("historial.sqlite3"));
    QFile::copy(year().built, copy);
    return copy;
}

void BM_RecordIntoAYear(benchmark::State& state)
{
    QTemporaryDir folder;
    HistoryStore store(copy_of_year(folder));
    std::int64_t time = now_ms;
    store.record(server, refresh_at(time)); // opens the file and folds what is due
    for (auto _ : state)
        store.record(server, refresh_at(time += interval_ms));
}
BENCHMARK(BM_RecordIntoAYear)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ReadTheLastDay(benchmark::State& state)
{
    QTemporaryDir folder;
    HistoryStore store(copy_of_year(folder));
    for (auto _ : state)
        benchmark::DoNotOptimize(store.points(server, now_ms - day_ms, now_ms, Grain::each_refresh));
}
BENCHMARK(BM_ReadTheLastDay)->Unit(benchmark::kMillisecond);

void BM_ReadTheLastThirtyDaysFolded(benchmark::State& state)
{
    QTemporaryDir folder;
    HistoryStore store(copy_of_year(folder));
    for (auto _ : state)
        benchmark::DoNotOptimize(store.points(server, now_ms - 30 * day_ms, now_ms, Grain::five_minutes));
}
BENCHMARK(BM_ReadTheLastThirtyDaysFolded)->Unit(benchmark::kMillisecond);

void BM_ReadTheLastDaysSongs(benchmark::State& state)
{
    QTemporaryDir folder;
    HistoryStore store(copy_of_year(folder));
    for (auto _ : state)
        benchmark::DoNotOptimize(store.songs(server, now_ms - day_ms, now_ms));
}
BENCHMARK(BM_ReadTheLastDaysSongs)->Unit(benchmark::kMillisecond);

// A shared server listing a thousand mounts, into a file of its own.
void BM_RecordAThousandMounts(benchmark::State& state)
{
    QTemporaryDir folder;
    HistoryStore store(folder.filePath(QStringLiteral("historial.sqlite3")));
    Refresh refresh = refresh_at(now_ms);
    refresh.sources.clear();
    for (int index = 0; index < 1000; ++index)
        refresh.sources.push_back({"/montaje-" + std::to_string(index) + ".mp3", index % 97});
    for (auto _ : state) {
        refresh.time_ms += interval_ms;
        store.record(server, refresh);
    }
}
BENCHMARK(BM_RecordAThousandMounts)->Unit(benchmark::kMillisecond);

// Draws the chart of a range, as the window's refresh does, into a picture of
// the window's default size (a sparkline with its words), of the first
// start's largest strip (marks, captions and the peak's label) or of a window
// made taller (axes too).
void draw(benchmark::State& state, HistoryRange range, Grain grain)
{
    QTemporaryDir folder;
    HistoryStore store(copy_of_year(folder));
    HistoryChart chart;
    chart.resize(420, static_cast<int>(state.range(0)));
    QImage picture(chart.size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<HistoryPoint> points = store.points(server, now_ms - length_of(range).count(), now_ms, grain);
    state.counters["points"] = static_cast<double>(points.size());
    for (auto _ : state) {
        chart.show_points(points, now_ms);
        chart.render(&picture);
    }
}

void BM_DrawTheDay(benchmark::State& state)
{
    draw(state, HistoryRange::day, Grain::each_refresh);
}
BENCHMARK(BM_DrawTheDay)->Arg(40)->Arg(110)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_DrawThirtyDays(benchmark::State& state)
{
    draw(state, HistoryRange::month, Grain::five_minutes);
}
BENCHMARK(BM_DrawThirtyDays)->Arg(40)->Arg(110)->Arg(200)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char* argv[])
{
    // The chart is drawn into pictures; no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const QFileInfo file(year().built);
    std::printf("\nA year of refreshes every 15 s and of songs every 4 minutes: %.1f MB (goal < 30 MB)\n",
                file.size() / 1e6);
    benchmark::Shutdown();
    return 0;
}
