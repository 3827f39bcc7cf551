// The listener history against real SQLite files in a temporary folder.
#include "history/store.h"

#include "child_process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <limits>
#include <thread>

#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

using namespace std::chrono_literals;

constexpr std::int64_t minute_ms = 60 * 1000;
// 2027-01-03 12:00:00 UTC, on a five-minute boundary.
constexpr std::int64_t noon_ms = 1798977600000;

const ServerKey icecast{"Icecast", "127.0.0.1", "8000"};
const ServerKey shoutcast{"Shoutcast v2", "127.0.0.1", "8000"};

Refresh refresh(std::int64_t time_ms, Outcome outcome, std::optional<std::int64_t> listeners = std::nullopt,
                std::vector<SourceListeners> sources = {}, std::optional<std::int64_t> unique = std::nullopt)
{
    return {time_ms, outcome, listeners, unique, std::move(sources)};
}

class HistoryFile : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    QString file() const { return folder.filePath(QStringLiteral("datos/historial.sqlite3")); }

    // Runs one statement on the file behind the store's back.
    void run_sql(const char* sql) const
    {
        sqlite3* database = nullptr;
        ASSERT_EQ(sqlite3_open(file().toUtf8().constData(), &database), SQLITE_OK);
        const int code = sqlite3_exec(database, sql, nullptr, nullptr, nullptr);
        sqlite3_close(database);
        ASSERT_EQ(code, SQLITE_OK) << sql;
    }

    QTemporaryDir folder;
};

TEST_F(HistoryFile, KeepsEveryRefreshOfEachServerAcrossARestart)
{
    {
        HistoryStore store(file());
        store.record(icecast, refresh(noon_ms, Outcome::on_air, 30, {{"/live.mp3", 30}, {"/live.aac", 20}}));
        store.record(shoutcast, refresh(noon_ms, Outcome::on_air, 7, {}, 5));
        store.record(icecast, refresh(noon_ms + 15000, Outcome::unreachable));
        store.record(icecast, refresh(noon_ms + 30000, Outcome::unreadable));
        store.record(icecast, refresh(noon_ms + 40000, Outcome::no_stream, 0, {{"/live.mp3", 0}}));
    }
    HistoryStore reopened(file());
    HistoryPoint on_air;
    on_air.time_ms = noon_ms;
    on_air.listeners = 30;
    on_air.most = on_air.least = 30;
    on_air.total = 50;
    on_air.sources = {{"/live.mp3", 30}, {"/live.aac", 20}};
    HistoryPoint unreachable;
    unreachable.time_ms = noon_ms + 15000;
    unreachable.outcome = Outcome::unreachable;
    HistoryPoint unreadable;
    unreadable.time_ms = noon_ms + 30000;
    unreadable.outcome = Outcome::unreadable;
    HistoryPoint no_stream;
    no_stream.time_ms = noon_ms + 40000;
    no_stream.outcome = Outcome::no_stream;
    no_stream.listeners = 0;
    no_stream.most = no_stream.least = 0;
    no_stream.total = 0;
    no_stream.sources = {{"/live.mp3", 0}};
    EXPECT_EQ(reopened.points(icecast, noon_ms, noon_ms + minute_ms, Grain::each_refresh, Sources::read),
              (std::vector{on_air, unreachable, unreadable, no_stream}));
    EXPECT_TRUE(reopened.points(icecast, noon_ms, noon_ms, Grain::each_refresh).front().sources.empty())
        << "mounts when asked only";

    const auto other = reopened.points(shoutcast, 0, noon_ms + day_ms, Grain::each_refresh);
    ASSERT_EQ(other.size(), 1u);
    EXPECT_EQ(other[0].unique, 5);
    EXPECT_EQ(other[0].total, std::nullopt);
    EXPECT_TRUE(reopened.points({"Icecast", "otro", "8000"}, 0, noon_ms + day_ms, Grain::each_refresh).empty());
    EXPECT_EQ(reopened.points(icecast, noon_ms + 1, noon_ms + 29999, Grain::each_refresh).size(), 1u);
}

// Refreshes older than the days kept whole become five-minute intervals, read
// the same way as recent ones folded on the fly.
TEST_F(HistoryFile, FoldsOldRefreshesIntoFiveMinuteIntervals)
{
    HistoryStore store(file());
    const std::int64_t old_ms = noon_ms - 10 * day_ms;
    const auto record_interval = [&](std::int64_t start_ms) {
        store.record(icecast, refresh(start_ms, Outcome::on_air, 10, {{"/a", 10}, {"/b", 2}}));
        store.record(icecast, refresh(start_ms + 15000, Outcome::on_air, 20, {{"/a", 20}, {"/b", 4}}));
        store.record(icecast, refresh(start_ms + 30000, Outcome::unreachable));
        store.record(icecast, refresh(start_ms + 45000, Outcome::on_air, 30, {{"/a", 30}, {"/b", 6}}));
    };
    record_interval(old_ms);
    record_interval(noon_ms);
    store.record(icecast, refresh(noon_ms + 5 * minute_ms, Outcome::unreachable));

    EXPECT_TRUE(store.points(icecast, old_ms, old_ms + day_ms, Grain::each_refresh).empty())
        << "old refreshes are folded";
    const auto folded = store.points(icecast, old_ms, noon_ms + day_ms, Grain::five_minutes);
    ASSERT_EQ(folded.size(), 3u);
    for (const HistoryPoint& interval : {folded[0], folded[1]}) {
        EXPECT_EQ(interval.span_ms, HistoryStore::fold_ms);
        EXPECT_EQ(interval.outcome, Outcome::on_air);
        EXPECT_EQ(interval.least, 10);
        EXPECT_EQ(interval.most, 30);
        EXPECT_EQ(interval.listeners, 20.0);
        EXPECT_EQ(interval.total, 24.0);
        EXPECT_EQ(interval.off_air_ms, 15000);
        EXPECT_TRUE(interval.sources.empty());
    }
    EXPECT_EQ(folded[0].time_ms, old_ms);
    EXPECT_EQ(folded[1].time_ms, noon_ms);
    EXPECT_EQ(folded[2].outcome, Outcome::unreachable);
    EXPECT_EQ(folded[2].listeners, std::nullopt);
    EXPECT_EQ(store.points(icecast, noon_ms, noon_ms + day_ms, Grain::each_refresh).size(), 5u)
        << "recent refreshes stay whole";
}

// Two monitors open at once write to the same file; neither fails, and a
// refresh of one server at one time is kept once.
TEST_F(HistoryFile, TwoMonitorsAtOnceBothRecordEverything)
{
    constexpr int each = 150;
    std::atomic<int> failures{0};
    const auto monitor = [&](const ServerKey& server) {
        HistoryStore store(file());
        for (int index = 0; index < each; ++index) {
            try {
                store.record(server, refresh(noon_ms + index * refresh_interval_ms, Outcome::on_air, index));
            } catch (const HistoryError& failure) {
                ++failures;
                ADD_FAILURE() << failure.what();
            }
        }
    };
    std::thread first(monitor, icecast);
    std::thread second(monitor, icecast);
    std::thread third(monitor, shoutcast);
    first.join();
    second.join();
    third.join();
    ASSERT_EQ(failures, 0);
    HistoryStore store(file());
    EXPECT_EQ(store.points(icecast, 0, noon_ms + day_ms, Grain::each_refresh).size(), 1u * each);
    EXPECT_EQ(store.points(shoutcast, 0, noon_ms + day_ms, Grain::each_refresh).size(), 1u * each);
}

TEST_F(HistoryFile, DamagedFileIsMovedAsideAndANewOneBegun)
{
    const QByteArray garbage("Esto no es una base de datos SQLite, sino texto de otra cosa.\n");
    QDir().mkpath(QFileInfo(file()).absolutePath());
    {
        QFile damaged(file());
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write(garbage);
    }
    HistoryStore store(file());
    store.record(icecast, refresh(noon_ms, Outcome::on_air, 3));
    const std::optional<MovedAside> moved = store.take_moved_aside();
    ASSERT_TRUE(moved);
    const QString moved_to = moved->moved_to;
    EXPECT_TRUE(moved_to.startsWith(file() + QStringLiteral(".dañado-"))) << moved_to.toStdString();
    EXPECT_FALSE(store.take_moved_aside()) << "told once";
    QFile aside(moved_to);
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), garbage);
    EXPECT_EQ(store.points(icecast, 0, noon_ms + day_ms, Grain::each_refresh).size(), 1u);
}

TEST_F(HistoryFile, NewerSchemaIsLeftAsItIs)
{
    {
        HistoryStore store(file());
        store.record(icecast, refresh(noon_ms, Outcome::on_air, 3));
    }
    run_sql("PRAGMA user_version = 3");
    HistoryStore store(file());
    try {
        store.record(icecast, refresh(noon_ms + 15000, Outcome::on_air, 4));
        FAIL() << "a newer schema was written to";
    } catch (const HistoryError& failure) {
        EXPECT_STREQ(
            failure.what(),
            "el historial es de una versión más nueva del programa (esquema 3, este programa conoce hasta el 2)");
    }
    run_sql("PRAGMA user_version = 2");
    EXPECT_EQ(store.points(icecast, 0, noon_ms + day_ms, Grain::each_refresh).size(), 1u);
}

TEST_F(HistoryFile, FolderThatCannotBeMadeFailsEachTimeAndHealsLater)
{
    // A file where the folder should be stops root too, unlike permissions.
    const QString blocker = folder.filePath(QStringLiteral("datos"));
    {
        QFile file_in_the_way(blocker);
        ASSERT_TRUE(file_in_the_way.open(QIODevice::WriteOnly));
    }
    HistoryStore store(file());
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            store.record(icecast, refresh(noon_ms + attempt, Outcome::on_air, 1));
            FAIL() << "recorded into a folder that cannot exist";
        } catch (const HistoryError& failure) {
            EXPECT_EQ(std::string(failure.what()), "no se puede crear la carpeta " + blocker.toStdString());
        }
    }
    ASSERT_TRUE(QFile::remove(blocker));
    store.record(icecast, refresh(noon_ms + 2, Outcome::on_air, 1));
    EXPECT_EQ(store.points(icecast, 0, noon_ms + day_ms, Grain::each_refresh).size(), 1u);
}

// The history keeps one refresh of a server per refresh interval however
// many monitors watch it: a refresh less than half an interval from one
// already kept is not recorded. Rows alternate between two monitors.
TEST_F(HistoryFile, KeepsOneRefreshOfAServerPerInterval)
{
    const struct
    {
        const char* name;
        std::vector<std::int64_t> offsets_ms;
        std::vector<bool> recorded;
    } cases[] = {
        {"presses in a row", {0, 1000, 2000, 3000}, {true, false, false, false}},
        {"two monitors three seconds apart", {0, 3000, 15000, 18000, 30000}, {true, false, true, false, true}},
        {"half an interval apart is two", {0, 7500}, {true, true}},
        {"just under half is one", {0, 7499}, {true, false}},
        {"the same time twice", {0, 0}, {true, false}},
        {"late, between two kept and near one", {0, 15000, 7000}, {true, true, false}},
        {"late, between two kept and far from both", {0, 16000, 8000}, {true, true, true}},
    };
    std::int64_t start = noon_ms;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        HistoryStore first(file());
        HistoryStore second(file());
        std::vector<bool> recorded;
        for (std::size_t index = 0; index < row.offsets_ms.size(); ++index)
            recorded.push_back((index % 2 ? second : first)
                                   .record(icecast, refresh(start + row.offsets_ms[index], Outcome::on_air, 4)));
        EXPECT_EQ(recorded, row.recorded);
        EXPECT_TRUE(first.record(shoutcast, refresh(start + 1000, Outcome::on_air, 4))) << "another server is its own";
        start += day_ms;
    }
}

// The time a refresh counts for: until the next refresh of its server (not a
// refresh interval), for no longer than the longest gap; the last one counts
// for nothing yet. Refreshes arrive in the order given, all in one interval.
TEST_F(HistoryFile, IntervalsCountTheTimeFromOneRefreshToTheNext)
{
    struct Given
    {
        std::int64_t offset_ms;
        Outcome outcome;
        std::optional<std::int64_t> listeners;
    };
    struct Counted
    {
        std::int64_t on_air_ms;
        std::int64_t off_air_ms;
        double listener_ms;
        std::optional<std::int64_t> most;
        std::optional<std::int64_t> most_ms;
    };
    const Outcome off = Outcome::unreachable;
    const struct
    {
        const char* name;
        std::vector<Given> refreshes;
        Counted counted;
    } cases[] = {
        {"each until the next",
         {{0, Outcome::on_air, 10}, {15000, Outcome::on_air, 20}, {30000, off, {}}, {45000, Outcome::on_air, 30}},
         {30000, 15000, 10 * 15000 + 20 * 15000, 30, 45000}},
        {"refreshes 10 s apart count 10 s",
         {{0, Outcome::on_air, 10}, {10000, off, {}}, {20000, off, {}}, {30000, Outcome::on_air, 10}},
         {10000, 20000, 10 * 10000, 10, 0}},
        {"a gap past the longest counts the longest",
         {{0, Outcome::on_air, 10}, {200000, Outcome::on_air, 10}},
         {30000, 0, 10 * 30000, 10, 0}},
        {"a refresh late between two counts as in order",
         {{0, Outcome::on_air, 10}, {30000, Outcome::on_air, 30}, {15000, off, {}}},
         {15000, 15000, 10 * 15000, 30, 30000}},
        {"the most counted first is the most's time",
         {{15000, Outcome::on_air, 20}, {0, Outcome::on_air, 20}},
         {15000, 0, 20 * 15000, 20, 0}},
        {"on air without a figure counts time, not listeners",
         {{0, Outcome::on_air, {}}, {15000, Outcome::on_air, 5}},
         {15000, 0, 0, 5, 15000}},
        {"no stream is off air", {{0, Outcome::no_stream, 0}, {15000, Outcome::on_air, 5}}, {0, 15000, 0, 5, 15000}},
    };
    std::int64_t start = noon_ms;
    HistoryStore store(file());
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        for (const Given& given : row.refreshes)
            ASSERT_TRUE(store.record(icecast, refresh(start + given.offset_ms, given.outcome, given.listeners)));
        const auto folded = store.points(icecast, start, start + HistoryStore::fold_ms - 1, Grain::five_minutes);
        ASSERT_EQ(folded.size(), 1u);
        EXPECT_EQ(folded[0].on_air_ms, row.counted.on_air_ms);
        EXPECT_EQ(folded[0].off_air_ms, row.counted.off_air_ms);
        EXPECT_EQ(folded[0].listener_ms, row.counted.listener_ms);
        EXPECT_EQ(folded[0].most, row.counted.most);
        EXPECT_EQ(folded[0].most_ms, row.counted.most_ms ? std::optional(start + *row.counted.most_ms) : std::nullopt);
        start += day_ms; // far enough for the last refresh of each row to count the longest gap, outside the row
    }
}

// The chart reckons the day from the refreshes themselves and the week from
// the intervals: for every outage, both say the same time off air.
TEST_F(HistoryFile, AnOutageTakesTheSameTimeOffAirInTheDayAndInTheWeek)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<std::int64_t, bool>> refreshes; // time and whether off air, in the order they come
        std::int64_t off_air_ms;
    };
    // Two monitors 8 s apart through 120 s off air, from 30 s to 150 s.
    Case two_monitors{"two monitors through two minutes", {}, 120000};
    for (std::int64_t time = 0; time < 240000; time += refresh_interval_ms) {
        for (const std::int64_t monitor : {time, time + 8000})
            two_monitors.refreshes.emplace_back(monitor, monitor >= 30000 && monitor < 150000);
    }
    Case presses{"twenty presses in twenty seconds", {}, 30000};
    for (std::int64_t time = 0; time < 20000; time += 1000)
        presses.refreshes.emplace_back(time, true);
    presses.refreshes.emplace_back(30000, false);

    std::int64_t start = noon_ms;
    for (const Outcome outcome : {Outcome::unreachable, Outcome::no_stream, Outcome::unreadable}) {
        for (const Case& row : {two_monitors, presses}) {
            SCOPED_TRACE(testing::Message() << row.name << ", outcome " << static_cast<int>(outcome));
            HistoryStore first(file());
            HistoryStore second(file());
            for (std::size_t index = 0; index < row.refreshes.size(); ++index) {
                const auto& [offset, off_air] = row.refreshes[index];
                (index % 2 ? second : first)
                    .record(icecast, refresh(start + offset, off_air ? outcome : Outcome::on_air, off_air ? 0 : 7));
            }
            const auto raw = first.points(icecast, start, start + day_ms / 2, Grain::each_refresh);
            std::int64_t in_the_day = 0;
            for (std::size_t index = 0; index + 1 < raw.size(); ++index) {
                if (is_off_air(raw[index].outcome))
                    in_the_day += std::min(raw[index + 1].time_ms - raw[index].time_ms, longest_refresh_gap_ms);
            }
            std::int64_t in_the_week = 0;
            for (const HistoryPoint& interval : first.points(icecast, start, start + day_ms / 2, Grain::five_minutes))
                in_the_week += interval.off_air_ms;
            EXPECT_EQ(in_the_day, is_off_air(outcome) ? row.off_air_ms : 0);
            EXPECT_EQ(in_the_week, in_the_day);
            start += day_ms;
        }
    }
}

TEST_F(HistoryFile, TheServersOwnPeakCountsWhenItRoseWithTheSameStreamStart)
{
    const std::tuple<std::int64_t, std::int64_t, const char*, std::optional<std::int64_t>> refreshes[] = {
        {0, 50, "lun 10:00", std::nullopt},     {15000, 60, "lun 10:00", 60},
        {30000, 60, "lun 10:00", std::nullopt}, {45000, 90, "lun 11:00", std::nullopt},
        {60000, 80, "lun 11:00", std::nullopt}, {75000, 85, "lun 11:00", 85},
    };
    HistoryStore store(file());
    std::vector<std::optional<std::int64_t>> expected;
    for (const auto& [offset, peak, stream_start, risen] : refreshes) {
        Refresh given = refresh(noon_ms + offset, Outcome::on_air, 40);
        given.server_peak = peak;
        given.stream_start = stream_start;
        store.record(icecast, given);
        expected.push_back(risen);
    }
    std::vector<std::optional<std::int64_t>> read;
    for (const HistoryPoint& point : store.points(icecast, noon_ms, noon_ms + day_ms, Grain::each_refresh))
        read.push_back(point.server_peak);
    EXPECT_EQ(read, expected);
    const auto folded = store.points(icecast, noon_ms, noon_ms + day_ms, Grain::five_minutes);
    ASSERT_EQ(folded.size(), 1u);
    EXPECT_EQ(folded[0].server_peak, 85);
}

// A song is kept once per change, with when it was first and last seen;
// each refresh refers to it.
TEST_F(HistoryFile, SongsAreKeptOncePerChange)
{
    std::string long_title;
    for (int index = 0; index < 400; ++index)
        long_title += "\xc3\xb1"; // ñ
    const std::string odd_title("Tab\tand NUL\0 <b>", 16);
    const std::pair<std::int64_t, std::optional<std::string>> refreshes[] = {
        {0, "A"},    {15000, "A"},  {30000, "B"},        {45000, std::nullopt}, {60000, "B"},
        {75000, ""}, {150000, "B"}, {165000, odd_title}, {180000, long_title},
    };
    HistoryStore store(file());
    for (const auto& [offset, song] : refreshes) {
        Refresh given = refresh(noon_ms + offset, song ? Outcome::on_air : Outcome::unreachable, 3);
        given.song = song;
        ASSERT_TRUE(store.record(icecast, given));
    }
    const std::string cut_title = long_title.substr(0, 600);
    EXPECT_EQ(store.songs(icecast, noon_ms, noon_ms + day_ms),
              (std::vector<SongSeen>{{"A", noon_ms, noon_ms + 15000},
                                     {"B", noon_ms + 30000, noon_ms + 60000},
                                     {"B", noon_ms + 150000, noon_ms + 150000},
                                     {odd_title, noon_ms + 165000, noon_ms + 165000},
                                     {cut_title, noon_ms + 180000, noon_ms + 180000}}));
    EXPECT_EQ(
        store.songs(icecast, noon_ms + 50000, noon_ms + 160000),
        (std::vector<SongSeen>{{"B", noon_ms + 30000, noon_ms + 60000}, {"B", noon_ms + 150000, noon_ms + 150000}}))
        << "a song begun before the range and heard in it is in it";
    EXPECT_TRUE(store.songs(icecast, noon_ms + 61000, noon_ms + 149000).empty());
    EXPECT_TRUE(store.songs(shoutcast, noon_ms, noon_ms + day_ms).empty());

    std::vector<std::optional<std::string>> read;
    for (const HistoryPoint& point : store.points(icecast, noon_ms, noon_ms + day_ms, Grain::each_refresh))
        read.push_back(point.song);
    EXPECT_EQ(read, (std::vector<std::optional<std::string>>{"A", "A", "B", std::nullopt, "B", std::nullopt, "B",
                                                             odd_title, cut_title}));
}

// A figure is a whole number from 0 to a billion or it is not one; sums saturate.
TEST_F(HistoryFile, FiguresOutsideZeroToABillionAreNotRecorded)
{
    constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
    const struct
    {
        const char* name;
        std::optional<std::int64_t> listeners;
        std::vector<SourceListeners> sources;
        std::optional<double> listeners_read;
        std::optional<double> total_read;
        std::vector<SourceListeners> sources_read;
    } cases[] = {
        {"the largest figure", 1'000'000'000, {{"/a", 1'000'000'000}}, 1e9, 1e9, {{"/a", 1'000'000'000}}},
        {"one more is none", 1'000'000'001, {{"/a", 1'000'000'001}}, std::nullopt, std::nullopt, {}},
        {"negative is none", -1, {{"/a", -1}, {"/b", 3}}, std::nullopt, 3, {{"/b", 3}}},
        {"the largest integer is none", most, {{"/a", most}, {"/b", most}}, std::nullopt, std::nullopt, {}},
        {"sources of a billion each add up",
         5,
         {{"/a", 1'000'000'000}, {"/b", 1'000'000'000}, {"/c", 1'000'000'000}},
         5,
         3e9,
         {{"/a", 1'000'000'000}, {"/b", 1'000'000'000}, {"/c", 1'000'000'000}}},
    };
    HistoryStore store(file());
    std::int64_t time = noon_ms;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        Refresh given =
            refresh(time += refresh_interval_ms, Outcome::on_air, row.listeners, row.sources, row.listeners);
        given.server_peak = row.listeners;
        ASSERT_TRUE(store.record(icecast, given));
        const auto read = store.points(icecast, time, time, Grain::each_refresh, Sources::read);
        ASSERT_EQ(read.size(), 1u);
        EXPECT_EQ(read[0].listeners, row.listeners_read);
        EXPECT_EQ(read[0].unique, row.listeners_read);
        EXPECT_EQ(read[0].total, row.total_read);
        EXPECT_EQ(read[0].sources, row.sources_read);
    }
}

// A shared server listing a thousand mounts: the followed one, the twenty
// largest others and one sum of the rest, in the server's order, in a few
// hundred bytes a refresh.
TEST_F(HistoryFile, AThousandMountsTakeABoundedSizeAndReadBackInOrder)
{
    std::vector<SourceListeners> mounts;
    std::vector<SourceListeners> kept;
    std::int64_t rest = 0;
    for (int index = 0; index < 1000; ++index) {
        mounts.push_back({"/montaje-" + std::to_string(index) + ".mp3", index % 97});
        // The twenty largest are those of 96 and 95 listeners, ten of each.
        if (index % 97 >= 95 || index == 500)
            kept.push_back(mounts.back());
        else
            rest += mounts.back().listeners;
    }
    kept.push_back({"otras", rest});
    const ServerKey shared{"Icecast", "127.0.0.1", "8000", "/montaje-500.mp3"};
    const auto file_size_after = [&](int refreshes) {
        {
            HistoryStore store(file());
            for (int index = 0; index < refreshes; ++index)
                store.record(shared, refresh(noon_ms + index * refresh_interval_ms, Outcome::on_air, 15, mounts));
            const auto read = store.points(shared, noon_ms, noon_ms + day_ms, Grain::each_refresh, Sources::read);
            EXPECT_EQ(read.size(), static_cast<std::size_t>(refreshes));
            EXPECT_EQ(read.back().sources, kept);
            EXPECT_EQ(read.back().total, 1000 / 97 * (96 * 97 / 2) + (1000 % 97) * (1000 % 97 - 1) / 2);
        }
        const qint64 size = QFileInfo(file()).size();
        EXPECT_TRUE(QFile::remove(file()));
        return size;
    };
    const qint64 ten = file_size_after(10);
    const qint64 sixty = file_size_after(60);
    EXPECT_LT((sixty - ten) / 50, 400) << "bytes a refresh";
}

// A clock set ten days ahead for one refresh forgets nothing the chart
// needs, and the hourly forgetting goes on once the clock is right again.
TEST_F(HistoryFile, ARefreshStampedTenDaysAheadForgetsNoRawRefreshes)
{
    constexpr int two_days = 2 * 24 * 60 * 4;
    const std::int64_t first_ms = noon_ms - 2 * day_ms;
    HistoryStore store(file());
    for (int index = 0; index < two_days; ++index)
        store.record(icecast, refresh(first_ms + index * refresh_interval_ms, Outcome::on_air, 5));
    ASSERT_EQ(store.points(icecast, 0, noon_ms, Grain::each_refresh).size(), 11520u);

    EXPECT_TRUE(store.record(icecast, refresh(noon_ms + 10 * day_ms, Outcome::on_air, 5)));
    EXPECT_EQ(store.points(icecast, 0, noon_ms, Grain::each_refresh).size(), 11520u);

    // Right again, and eight days on: the first day is older than nine days now.
    const std::int64_t later_ms = first_ms + 10 * day_ms;
    for (int index = 0; index < 2 * 60 * 4; ++index)
        store.record(icecast, refresh(later_ms + index * refresh_interval_ms, Outcome::on_air, 5));
    const auto kept = store.points(icecast, 0, later_ms, Grain::each_refresh);
    ASSERT_FALSE(kept.empty());
    EXPECT_GE(kept.front().time_ms, later_ms + 60 * minute_ms - HistoryStore::raw_days * day_ms);
    EXPECT_EQ(store.points(icecast, first_ms, first_ms + 2 * day_ms, Grain::five_minutes).size(), 576u)
        << "every interval is kept";
}

TEST_F(HistoryFile, KnowsAServerOnlyOnceItIsRecorded)
{
    HistoryStore store(file());
    const ServerKey mount{"Icecast", "127.0.0.1", "8000", "/radio.mp3"};
    EXPECT_FALSE(store.knows(icecast));
    store.record(icecast, refresh(noon_ms, Outcome::on_air, 5));
    EXPECT_TRUE(store.knows(icecast));
    EXPECT_FALSE(store.knows(mount)) << "the mount makes another server";
    EXPECT_FALSE(store.knows(shoutcast));
    store.record(mount, refresh(noon_ms, Outcome::unreachable));
    EXPECT_TRUE(store.knows(mount));
}

// The schema of the first version, as it wrote its files.
const char* const version_1_schema = R"(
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
PRAGMA user_version = 1;
)";

// A file of the first version is brought up to date in place: every refresh
// and interval still reads, its servers follow their first source, and the
// intervals whose refreshes are all still kept count time from their times.
TEST_F(HistoryFile, AFileOfTheFirstVersionKeepsEverything)
{
    QDir().mkpath(QFileInfo(file()).absolutePath());
    run_sql(version_1_schema);
    // 1798977600000 is noon; 1798113600000 is ten days before. Two monitors
    // recorded the last refresh twice, 10 s apart; an old interval lives on
    // alone; the Shoutcast server has one refresh.
    run_sql(R"(
INSERT INTO servers VALUES (1, 'Icecast', '127.0.0.1', '8000'), (2, 'Shoutcast v2', '127.0.0.1', '8000');
INSERT INTO refreshes VALUES
    (1, 1798977600000, 0, 10, NULL, 12, '[["/a",10],["/b",2]]'),
    (1, 1798977615000, 2, NULL, NULL, NULL, NULL),
    (1, 1798977630000, 0, 20, NULL, 20, '[["/a",20]]'),
    (1, 1798977640000, 0, 30, NULL, NULL, NULL),
    (2, 1798977600000, 0, 7, 5, NULL, NULL);
INSERT INTO folded VALUES
    (1, 1798113600000, 20, 0, 5, 9, 140, 20, 0, 0, NULL, 0),
    (1, 1798977600000, 4, 0, 10, 30, 60, 3, 32, 2, NULL, 15000),
    (2, 1798977600000, 1, 0, 7, 7, 7, 1, 0, 0, 5, 0);
)");
    HistoryStore store(file());
    const auto raw = store.points(icecast, 0, noon_ms + day_ms, Grain::each_refresh, Sources::read);
    ASSERT_EQ(raw.size(), 4u);
    EXPECT_EQ(raw[0].sources, (std::vector<SourceListeners>{{"/a", 10}, {"/b", 2}}));
    EXPECT_EQ(raw[0].total, 12);
    EXPECT_EQ(raw[1].outcome, Outcome::unreachable);
    EXPECT_EQ(raw[2].sources, (std::vector<SourceListeners>{{"/a", 20}}));
    EXPECT_EQ(raw[3].listeners, 30);
    EXPECT_EQ(store.points(shoutcast, 0, noon_ms + day_ms, Grain::each_refresh).at(0).unique, 5);

    const auto folded = store.points(icecast, 0, noon_ms + day_ms, Grain::five_minutes);
    ASSERT_EQ(folded.size(), 2u);
    EXPECT_EQ(folded[0].time_ms, noon_ms - 10 * day_ms);
    EXPECT_EQ(folded[0].listeners, 7.0);
    EXPECT_EQ(folded[0].least, 5);
    EXPECT_EQ(folded[0].most, 9);
    EXPECT_EQ(folded[0].on_air_ms, HistoryStore::fold_ms) << "twenty refreshes of 15 s";
    EXPECT_EQ(folded[0].listener_ms, 140.0 * 15000);
    EXPECT_EQ(folded[1].listeners, 20.0);
    EXPECT_EQ(folded[1].total, 16.0);
    EXPECT_EQ(folded[1].off_air_ms, 15000);
    EXPECT_EQ(folded[1].on_air_ms, 15000 + 10000) << "the last refresh counts nothing yet";
    EXPECT_EQ(folded[1].listener_ms, 10.0 * 15000 + 20.0 * 10000);
    EXPECT_EQ(folded[1].most_ms, noon_ms + 40000);
    EXPECT_EQ(store.points(shoutcast, 0, noon_ms + day_ms, Grain::five_minutes).at(0).on_air_ms, 0);

    EXPECT_TRUE(store.knows(icecast));
    EXPECT_TRUE(store.record(icecast, refresh(noon_ms + 55000, Outcome::on_air, 30)));
    EXPECT_EQ(store.points(icecast, 0, noon_ms + day_ms, Grain::five_minutes)[1].on_air_ms, 15000 + 10000 + 15000);
    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open(file().toUtf8().constData(), &database), SQLITE_OK);
    sqlite3_stmt* version = nullptr;
    sqlite3_prepare_v2(database, "PRAGMA user_version", -1, &version, nullptr);
    sqlite3_step(version);
    EXPECT_EQ(sqlite3_column_int(version, 0), HistoryStore::schema_version);
    sqlite3_finalize(version);
    sqlite3_close(database);
}

// A database of another program at the history's path is moved aside as it
// is, and a new history begun; none of its tables are written.
TEST_F(HistoryFile, AnotherProgramsDatabaseIsMovedAsideUntouched)
{
    const std::pair<const char*, const char*> cases[] = {
        {"without a version", "CREATE TABLE agenda (quien TEXT); INSERT INTO agenda VALUES ('Ana');"},
        {"with a version of its own", "CREATE TABLE agenda (quien TEXT); PRAGMA user_version = 7;"},
        {"with our first version's number",
         "CREATE TABLE servers (nombre TEXT); CREATE TABLE citas (cuando TEXT); PRAGMA user_version = 1;"},
    };
    for (const auto& [name, sql] : cases) {
        SCOPED_TRACE(name);
        QDir().mkpath(QFileInfo(file()).absolutePath());
        run_sql(sql);
        QFile original(file());
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        const QByteArray bytes = original.readAll();
        original.close();

        {
            HistoryStore store(file());
            EXPECT_TRUE(store.record(icecast, refresh(noon_ms, Outcome::on_air, 3)));
            const std::optional<MovedAside> moved = store.take_moved_aside();
            ASSERT_TRUE(moved);
            EXPECT_TRUE(moved->moved_to.startsWith(file() + QStringLiteral(".dañado-")))
                << moved->moved_to.toStdString();
            EXPECT_FALSE(moved->damaged);
            EXPECT_EQ(moved->rows_salvaged, 0);
            QFile aside(moved->moved_to);
            ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
            EXPECT_EQ(aside.readAll(), bytes);
            EXPECT_EQ(store.points(icecast, 0, noon_ms + day_ms, Grain::each_refresh).size(), 1u);
        }
        // Closed first: Windows removes no open file.
        EXPECT_TRUE(QDir(QFileInfo(file()).absolutePath()).removeRecursively());
    }
}

#ifndef _WIN32 // Windows moves no file that another connection holds open
// Another monitor that mends a damaged file puts a new one in the path's
// place; a monitor that still has the old one open notices before it writes.
TEST_F(HistoryFile, AMonitorWhoseFileWasReplacedOpensThePathAgain)
{
    {
        HistoryStore store(file());
        store.record(icecast, refresh(noon_ms, Outcome::on_air, 3));
    }
    HistoryStore first(file());
    ASSERT_TRUE(first.knows(icecast));
    const QString aside = file() + QStringLiteral(".apartado");
    for (const char* ending : {"", "-wal", "-shm"})
        QFile::rename(file() + QLatin1String(ending), aside + QLatin1String(ending));
    ASSERT_TRUE(QFile::copy(aside, file()));

    EXPECT_TRUE(first.record(icecast, refresh(noon_ms + refresh_interval_ms, Outcome::on_air, 4)));
    HistoryStore other(file());
    EXPECT_EQ(other.points(icecast, 0, noon_ms + day_ms, Grain::each_refresh).size(), 2u);
}
#endif

// Overwrites a page of the refreshes' index in the file, as a failing disk would.
void damage_the_refreshes_index(const QString& file)
{
    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &database), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(database, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), SQLITE_OK);
    const auto number = [&](const char* sql) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(database, sql, -1, &statement, nullptr);
        sqlite3_step(statement);
        const std::int64_t value = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
        return value;
    };
    const std::int64_t page = number("SELECT rootpage FROM sqlite_master WHERE name = 'refreshes_by_server_and_time'");
    const std::int64_t page_size = number("PRAGMA page_size");
    sqlite3_close(database);
    ASSERT_GT(page, 1);
    QFile damaged(file);
    ASSERT_TRUE(damaged.open(QIODevice::ReadWrite));
    ASSERT_TRUE(damaged.seek((page - 1) * page_size + 8)); // past the page's type, so that it is read as one
    damaged.write(QByteArray(static_cast<int>(page_size - 8), '\x5a'));
}

#ifndef _WIN32 // Windows moves no file that another connection holds open
// One damaged page of an index hides nothing: the rows are copied into a new
// file, the damaged one moved aside, and two monitors that had it open both
// go on writing into the new one.
TEST_F(HistoryFile, ADamagedIndexPageIsSalvagedAndBothMonitorsKeepOneFile)
{
    constexpr int refreshes = 2000;
    {
        HistoryStore store(file());
        for (int index = 0; index < refreshes; ++index) {
            Refresh given = refresh(noon_ms + index * refresh_interval_ms, Outcome::on_air, index % 50,
                                    {{"/live.mp3", index % 50}, {"/live.aac", 1}});
            given.song = "Canción " + std::to_string(index / 16);
            store.record(icecast, given);
        }
    }
    damage_the_refreshes_index(file());

    HistoryStore first(file());
    HistoryStore second(file());
    EXPECT_TRUE(first.knows(icecast)) << "the first has the damaged file open";
    const auto day = second.points(icecast, 0, noon_ms + day_ms, Grain::each_refresh, Sources::read);
    ASSERT_EQ(day.size(), static_cast<std::size_t>(refreshes));
    EXPECT_EQ(day.back().sources,
              (std::vector<SourceListeners>{{"/live.mp3", (refreshes - 1) % 50}, {"/live.aac", 1}}));
    EXPECT_EQ(day.back().song, "Canción " + std::to_string((refreshes - 1) / 16));
    const std::optional<MovedAside> moved = second.take_moved_aside();
    ASSERT_TRUE(moved);
    EXPECT_TRUE(moved->damaged);
    EXPECT_GE(moved->rows_salvaged, refreshes) << "every refresh, interval, song and mount";
    EXPECT_TRUE(QFile::exists(moved->moved_to));

    EXPECT_TRUE(first.record(icecast, refresh(noon_ms + refreshes * refresh_interval_ms, Outcome::on_air, 1)));
    EXPECT_TRUE(second.record(icecast, refresh(noon_ms + (refreshes + 1) * refresh_interval_ms, Outcome::on_air, 1)));
    EXPECT_FALSE(first.take_moved_aside()) << "the new file was not moved aside again";
    HistoryStore third(file());
    EXPECT_EQ(third.points(icecast, 0, noon_ms + day_ms, Grain::each_refresh).size(),
              static_cast<std::size_t>(refreshes + 2));
    EXPECT_EQ(third.points(icecast, 0, noon_ms + day_ms, Grain::five_minutes).size(),
              static_cast<std::size_t>((refreshes + 2) * refresh_interval_ms / HistoryStore::fold_ms + 1));
    EXPECT_EQ(third.songs(icecast, 0, noon_ms + day_ms).size(), static_cast<std::size_t>((refreshes - 1) / 16 + 1));
    const QStringList aside =
        QDir(QFileInfo(file()).absolutePath()).entryList({QStringLiteral("historial.sqlite3.dañado-*")}, QDir::Files);
    EXPECT_EQ(aside, (QStringList{QFileInfo(moved->moved_to).fileName(), QFileInfo(moved->moved_to).fileName() + "-shm",
                                  QFileInfo(moved->moved_to).fileName() + "-wal"}))
        << "one file moved aside, with its log and shared memory";
}
#endif

#ifndef _WIN32
// Another program holding the write lock longer than a refresh may wait.
TEST_F(HistoryFile, FileLockedByAnotherProgramFailsWithinAboutASecond)
{
    {
        HistoryStore store(file());
        store.record(icecast, refresh(noon_ms, Outcome::on_air, 1));
    }
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ChildProcess holder({"sqlite3", file().toStdString()}, ends[0]);
    close(ends[0]);
    const std::string take_lock =
        "BEGIN IMMEDIATE; INSERT INTO servers (tipo, host, puerto, mount) VALUES ('x', 'y', 'z', '');\n";
    ASSERT_EQ(write(ends[1], take_lock.data(), take_lock.size()), static_cast<ssize_t>(take_lock.size()));

    // Waits until the lock is taken, as a writer that does not wait sees it.
    sqlite3* probe = nullptr;
    ASSERT_EQ(sqlite3_open(file().toUtf8().constData(), &probe), SQLITE_OK);
    int code = SQLITE_OK;
    for (const auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;) {
        code = sqlite3_exec(probe, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        if (code == SQLITE_BUSY)
            break;
        sqlite3_exec(probe, "ROLLBACK", nullptr, nullptr, nullptr);
        std::this_thread::sleep_for(20ms);
    }
    sqlite3_close(probe);
    ASSERT_EQ(code, SQLITE_BUSY) << "sqlite3 did not take the lock within 10 s";

    HistoryStore store(file());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(store.record(icecast, refresh(noon_ms + 15000, Outcome::on_air, 2)), HistoryError);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    close(ends[1]); // sqlite3 ends at the end of its input, and its transaction with it
    holder.kill();
    store.record(icecast, refresh(noon_ms + 30000, Outcome::on_air, 3));
    EXPECT_EQ(store.points(icecast, 0, noon_ms + day_ms, Grain::each_refresh).size(), 2u);
}

// A full disk, made for real: the process may not write files past a size.
TEST_F(HistoryFile, FullDiskFailsAndKeepsWhatWasCommitted)
{
    HistoryStore store(file());
    store.record(icecast, refresh(noon_ms, Outcome::on_air, 1));
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit small = before;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    int recorded = 1;
    std::string failure;
    const std::vector<SourceListeners> many_mounts(40, SourceListeners{std::string(60, 'm'), 1});
    int index = 1;
    for (; index < 5000 && failure.empty(); ++index) {
        try {
            store.record(icecast, refresh(noon_ms + index * refresh_interval_ms, Outcome::on_air, index, many_mounts));
            ++recorded;
        } catch (const HistoryError& error) {
            failure = error.what();
        }
    }
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0);
    EXPECT_FALSE(failure.empty()) << "the file never reached the limit";
    store.record(icecast, refresh(noon_ms + index * refresh_interval_ms, Outcome::on_air, 1));
    EXPECT_EQ(store.points(icecast, 0, noon_ms + day_ms, Grain::each_refresh).size(),
              static_cast<std::size_t>(recorded + 1));
}
#endif

} // namespace
