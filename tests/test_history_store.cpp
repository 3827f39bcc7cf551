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
#include <thread>

#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

using namespace std::chrono_literals;

constexpr std::int64_t minute_ms = 60 * 1000;
constexpr std::int64_t day_ms = 24 * 60 * minute_ms;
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
    EXPECT_EQ(reopened.points(icecast, noon_ms, noon_ms + minute_ms, false, true),
              (std::vector{on_air, unreachable, unreadable, no_stream}));
    EXPECT_TRUE(reopened.points(icecast, noon_ms, noon_ms, false).front().sources.empty()) << "mounts when asked only";

    const auto other = reopened.points(shoutcast, 0, noon_ms + day_ms, false);
    ASSERT_EQ(other.size(), 1u);
    EXPECT_EQ(other[0].unique, 5);
    EXPECT_EQ(other[0].total, std::nullopt);
    EXPECT_TRUE(reopened.points({"Icecast", "otro", "8000"}, 0, noon_ms + day_ms, false).empty());
    EXPECT_EQ(reopened.points(icecast, noon_ms + 1, noon_ms + 29999, false).size(), 1u);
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

    EXPECT_TRUE(store.points(icecast, old_ms, old_ms + day_ms, false).empty()) << "old refreshes are folded";
    const auto folded = store.points(icecast, old_ms, noon_ms + day_ms, true);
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
    EXPECT_EQ(store.points(icecast, noon_ms, noon_ms + day_ms, false).size(), 5u) << "recent refreshes stay whole";
}

// Two monitors open at once write to the same file; neither loses a refresh.
TEST_F(HistoryFile, TwoMonitorsAtOnceBothRecordEverything)
{
    constexpr int each = 150;
    std::atomic<int> failures{0};
    const auto monitor = [&](const ServerKey& server) {
        HistoryStore store(file());
        for (int index = 0; index < each; ++index) {
            try {
                store.record(server, refresh(noon_ms + index * 1000, Outcome::on_air, index));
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
    EXPECT_EQ(store.points(icecast, 0, noon_ms + day_ms, false).size(), 2u * each);
    EXPECT_EQ(store.points(shoutcast, 0, noon_ms + day_ms, false).size(), 1u * each);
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
    const QString moved_to = store.take_moved_aside();
    EXPECT_TRUE(moved_to.startsWith(file() + QStringLiteral(".dañado-"))) << moved_to.toStdString();
    EXPECT_TRUE(store.take_moved_aside().isEmpty()) << "told once";
    QFile aside(moved_to);
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), garbage);
    EXPECT_EQ(store.points(icecast, 0, noon_ms + day_ms, false).size(), 1u);
}

TEST_F(HistoryFile, NewerSchemaIsLeftAsItIs)
{
    {
        HistoryStore store(file());
        store.record(icecast, refresh(noon_ms, Outcome::on_air, 3));
    }
    run_sql("PRAGMA user_version = 2");
    HistoryStore store(file());
    try {
        store.record(icecast, refresh(noon_ms + 15000, Outcome::on_air, 4));
        FAIL() << "a newer schema was written to";
    } catch (const HistoryError& failure) {
        EXPECT_STREQ(
            failure.what(),
            "el historial es de una versión más nueva del programa (esquema 2, este programa conoce hasta el 1)");
    }
    run_sql("PRAGMA user_version = 1");
    EXPECT_EQ(store.points(icecast, 0, noon_ms + day_ms, false).size(), 1u);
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
    EXPECT_EQ(store.points(icecast, 0, noon_ms + day_ms, false).size(), 1u);
}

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
    const std::string take_lock = "BEGIN IMMEDIATE; INSERT INTO servers (tipo, host, puerto) VALUES ('x', 'y', 'z');\n";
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
    EXPECT_EQ(store.points(icecast, 0, noon_ms + day_ms, false).size(), 2u);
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
    for (int index = 1; index < 5000 && failure.empty(); ++index) {
        try {
            store.record(icecast, refresh(noon_ms + index, Outcome::on_air, index, many_mounts));
            ++recorded;
        } catch (const HistoryError& error) {
            failure = error.what();
        }
    }
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0);
    EXPECT_FALSE(failure.empty()) << "the file never reached the limit";
    store.record(icecast, refresh(noon_ms + 10000, Outcome::on_air, 1));
    EXPECT_EQ(store.points(icecast, 0, noon_ms + day_ms, false).size(), static_cast<std::size_t>(recorded + 1));
}
#endif

} // namespace
