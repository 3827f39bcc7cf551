// When the stream is announced off air and back, and the texts the desktop shows.
#include "alerts/off_air.h"
#include "alerts/voice.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr std::int64_t start_ms = 1'800'000'000'000;
constexpr std::int64_t interval_s = 15;
constexpr std::int64_t hours_8_s = 8 * 3600;

const ServerKey icecast{"Icecast", "127.0.0.1", "8000", ""};
const ServerKey other_port{"Icecast", "127.0.0.1", "8001", ""};
const ServerKey shoutcast{"Shoutcast v2", "127.0.0.1", "8000", ""};

constexpr Outcome on = Outcome::on_air;
constexpr Outcome down = Outcome::unreachable;
constexpr Outcome silent = Outcome::no_stream;
constexpr Outcome garbled = Outcome::unreadable;

// A refresh `after_s` seconds after the one before it.
struct Step
{
    Outcome outcome;
    std::int64_t after_s = interval_s;
    ServerKey server = icecast;
    std::optional<int> http_status = std::nullopt;
};

Step of(Outcome outcome, ServerKey server)
{
    return {outcome, interval_s, std::move(server)};
}

Step with_status(Outcome outcome, int status)
{
    return {outcome, interval_s, icecast, status};
}

// An announcement expected at refresh `at`, for an outage whose first off-air
// refresh of its run was `since`; a return says `watched_s` and whether "al menos".
struct Expected
{
    int at;
    AnnouncementKind kind;
    Outcome found;
    int since;
    std::int64_t watched_s = 0;
    bool at_least = false;
    std::optional<int> http_status = std::nullopt;
    ServerKey server = icecast;
};

struct SequenceCase
{
    const char* name;
    std::vector<Step> steps;
    std::vector<Expected> expected;
};

void PrintTo(const SequenceCase& row, std::ostream* out)
{
    *out << row.name;
}

class Sequence : public testing::TestWithParam<SequenceCase>
{
};

TEST_P(Sequence, AnnouncesWhatTheRefreshesCallFor)
{
    const SequenceCase& row = GetParam();
    OffAirState state;
    std::vector<Announcement> made;
    std::vector<std::int64_t> times;
    std::int64_t time = start_ms - interval_s * 1000;
    for (const Step& step : row.steps) {
        time += step.after_s * 1000;
        times.push_back(time);
        Refresh refresh;
        refresh.time_ms = time;
        refresh.outcome = step.outcome;
        refresh.http_status = step.http_status;
        OffAirStep next = next_off_air(state, step.server, refresh);
        state = std::move(next.state);
        if (next.announcement)
            made.push_back(*next.announcement);
    }
    std::vector<Announcement> expected;
    for (const Expected& each : row.expected)
        expected.push_back({each.kind, each.found, each.http_status, each.server, times[each.since], times[each.at],
                            each.watched_s * 1000, each.at_least});
    EXPECT_EQ(made, expected);
}

constexpr auto off_air = AnnouncementKind::off_air;
constexpr auto back = AnnouncementKind::back;

INSTANTIATE_TEST_SUITE_P(
    Refreshes, Sequence,
    testing::Values(
        SequenceCase{"on_air_throughout_announces_nothing", {{on}, {on}, {on}, {on}}, {}},
        SequenceCase{"one_missed_refresh_announces_nothing", {{on}, {down}, {on}, {on}}, {}},
        SequenceCase{"two_missed_refreshes_announce_nothing", {{on}, {down}, {garbled}, {on}}, {}},
        SequenceCase{"third_refresh_off_air_announces_once_and_the_return_the_time_watched",
                     {{on}, {down}, {down}, {down}, {down}, {down}, {on}, {on}},
                     {{3, off_air, down, 1}, {6, back, on, 1, 75}}},
        SequenceCase{"encoder_gone_is_announced_as_such",
                     {{on}, {silent}, {silent}, {silent}, {on}},
                     {{3, off_air, silent, 1}, {4, back, on, 1, 45}}},
        SequenceCase{"the_announcing_refresh_names_what_it_found",
                     {{on}, {silent}, {garbled}, {down}, {on}},
                     {{3, off_air, down, 1}, {4, back, on, 1, 45}}},
        SequenceCase{"unreadable_answers_are_off_air_with_their_status",
                     {{on}, with_status(garbled, 502), with_status(garbled, 502), with_status(garbled, 502), {on}},
                     {{3, off_air, garbled, 1, 0, false, 502}, {4, back, on, 1, 45}}},
        SequenceCase{"a_time_out_is_off_air_without_a_status",
                     {{on}, {down}, with_status(garbled, 503), {garbled}},
                     {{3, off_air, garbled, 1}}},
        SequenceCase{"off_air_since_the_start_is_no_outage", {{down}, {down}, {down}, {down}, {on}}, {}},
        SequenceCase{"unreadable_since_the_start_is_no_outage", {{garbled}, {garbled}, {garbled}, {on}}, {}},
        SequenceCase{"off_air_from_the_start_then_on_air_then_off_is_an_outage",
                     {{silent}, {silent}, {silent}, {on}, {silent}, {silent}, {silent}},
                     {{6, off_air, silent, 4}}},
        SequenceCase{"a_mistyped_host_is_no_outage",
                     {{on}, of(down, other_port), of(down, other_port), of(down, other_port), of(down, other_port)},
                     {}},
        SequenceCase{"another_servers_refresh_neither_counts_nor_breaks_a_run",
                     {{on}, {down}, {down}, of(on, other_port), {down}},
                     {{4, off_air, down, 1}}},
        SequenceCase{"going_back_to_a_server_continues_its_outage",
                     {{on}, {down}, {down}, {down}, of(on, shoutcast), {on}, {on}},
                     {{3, off_air, down, 1}, {5, back, on, 1, 60}}},
        SequenceCase{"going_back_after_a_while_says_at_least",
                     {{on}, {down}, {down}, {down}, of(on, shoutcast), of(on, shoutcast), of(on, shoutcast), {on}},
                     {{3, off_air, down, 1}, {7, back, on, 1, 60, true}}},
        SequenceCase{"a_second_outage_is_announced_again",
                     {{on}, {down}, {down}, {down}, {on}, {silent}, {silent}, {silent}, {on}},
                     {{3, off_air, down, 1}, {4, back, on, 1, 45}, {7, off_air, silent, 5}, {8, back, on, 5, 45}}},
        SequenceCase{"a_suspend_breaks_the_run_and_the_count_starts_again_after_it",
                     {{on}, {down}, {down, hours_8_s}, {down}, {down}, {on}},
                     {{4, off_air, down, 2}, {5, back, on, 2, 45}}},
        SequenceCase{"a_suspend_in_an_announced_outage_is_no_second_announcement_and_says_at_least",
                     {{on}, {down}, {down}, {down}, {down, hours_8_s}, {down}, {down}, {down}, {on}},
                     {{3, off_air, down, 1}, {8, back, on, 1, 15 + 15 + 30 + 15 + 15 + 15 + 15, true}}},
        SequenceCase{"a_suspend_before_the_return_says_at_least",
                     {{on}, {down}, {down}, {down}, {on, hours_8_s}},
                     {{3, off_air, down, 1}, {4, back, on, 1, 60, true}}},
        SequenceCase{"gaps_of_the_longest_length_break_nothing",
                     {{on}, {down}, {down, 30}, {down, 30}, {on, 30}},
                     {{3, off_air, down, 1}, {4, back, on, 1, 90}}},
        SequenceCase{"a_clock_set_back_breaks_the_run", {{on}, {down}, {down}, {down, -3600}, {down}}, {}}),
    [](const testing::TestParamInfo<SequenceCase>& info) { return std::string(info.param.name); });

Refresh refresh_at(std::int64_t time_ms, Outcome outcome)
{
    Refresh refresh;
    refresh.time_ms = time_ms;
    refresh.outcome = outcome;
    return refresh;
}

TEST(OffAirState, KeepsOnlyServersSeenOnAirAndForgetsTheOldestPastItsBound)
{
    OffAirState state;
    state = next_off_air(state, icecast, refresh_at(start_ms, on)).state;
    const OffAirState before = state;
    for (const Outcome outcome : {down, garbled, silent})
        state = next_off_air(state, {"Icecast", "radio.exa", "8000", ""}, refresh_at(start_ms + 1000, outcome)).state;
    EXPECT_EQ(state, before) << "a half-typed host leaves nothing";

    for (std::size_t index = 0; index < servers_remembered; ++index) {
        const ServerKey server{"Icecast", "radio" + std::to_string(index), "8000", ""};
        state = next_off_air(state, server, refresh_at(start_ms + 2000 + std::int64_t(index), on)).state;
    }
    EXPECT_EQ(state.servers.size(), servers_remembered);
    EXPECT_FALSE(state.servers.contains(icecast)) << "the server refreshed longest ago";
    EXPECT_TRUE(state.servers.contains({"Icecast", "radio0", "8000", ""}));
}

// Monitors of one history: one voice per server while its holder lives, however long.
TEST(AnnouncerVoice, OneMonitorSpeaksForAServerUntilItMovesOn)
{
    const QTemporaryDir folder;
    AnnouncerVoice first(folder.path());
    AnnouncerVoice second(folder.path());
    EXPECT_TRUE(first.speaks_for(icecast));
    EXPECT_FALSE(second.speaks_for(icecast));
    EXPECT_TRUE(second.speaks_for(other_port)) << "another server has a voice of its own";

#ifndef _WIN32 // Windows keeps a held lock file from being opened at all
    QFile lock(QDir(folder.path()).filePath(announcer_lock_name(icecast)));
    ASSERT_TRUE(lock.open(QIODevice::ReadWrite));
    ASSERT_TRUE(lock.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime));
    lock.close();
    EXPECT_FALSE(second.speaks_for(icecast)) << "a lock a day old whose holder lives is not stale";
#endif
    EXPECT_TRUE(first.speaks_for(icecast));

    EXPECT_TRUE(first.speaks_for(shoutcast)) << "moving on lets go of the first server";
    EXPECT_TRUE(second.speaks_for(icecast));
    EXPECT_NE(announcer_lock_name(icecast), announcer_lock_name(other_port));
    EXPECT_TRUE(announcer_lock_name(icecast).startsWith(QStringLiteral("aviso-")));
}

TEST(AnnouncerVoice, AFolderWhereNoLockCanBeMadeSilencesNoOne)
{
    AnnouncerVoice voice(QStringLiteral("/nonexistent/folder/of/the/history"));
    EXPECT_TRUE(voice.speaks_for(icecast));
    AnnouncerVoice unlocked({});
    EXPECT_TRUE(unlocked.speaks_for(icecast));
}

struct TextCase
{
    const char* name;
    Announcement announcement;
    NotificationText text;
};

void PrintTo(const TextCase& row, std::ostream* out)
{
    *out << row.name;
}

class Text : public testing::TestWithParam<TextCase>
{
};

TEST_P(Text, SaysTheServerAndTheTime)
{
    const QTimeZone madrid_in_winter(3600);
    EXPECT_EQ(notification_text(GetParam().announcement, madrid_in_winter), GetParam().text);
}

// 14:10 UTC on 15 December 2026.
constexpr std::int64_t ten_past_two_ms = 1'797'343'800'000;
constexpr std::int64_t minute_ms = 60'000;
const ServerKey main_mount{"Icecast", "radio.example", "8000", "/radio.mp3"};

Announcement off_air_found(Outcome found, std::optional<int> status, const ServerKey& server, std::int64_t since)
{
    return {off_air, found, status, server, since, since + 30'000};
}

Announcement back_after(std::int64_t watched_ms, bool at_least, const ServerKey& server = icecast)
{
    return {back, on, std::nullopt, server, ten_past_two_ms, ten_past_two_ms + 8 * 3600'000, watched_ms, at_least};
}

INSTANTIATE_TEST_SUITE_P(
    Announcements, Text,
    testing::Values(TextCase{"unreachable",
                             off_air_found(down, std::nullopt, icecast, ten_past_two_ms),
                             {"Transmisión caída", "127.0.0.1:8000 no responde desde las 15:10."}},
                    TextCase{"encoder_gone",
                             off_air_found(silent, std::nullopt, shoutcast, ten_past_two_ms - 1),
                             {"Transmisión caída", "127.0.0.1:8000 responde, pero sin transmisión desde las 15:09."}},
                    TextCase{"error_status",
                             off_air_found(garbled, 502, icecast, ten_past_two_ms),
                             {"Transmisión caída", "127.0.0.1:8000 responde con un error (HTTP 502) desde las 15:10."}},
                    TextCase{"unreadable_without_a_status",
                             off_air_found(garbled, std::nullopt, icecast, ten_past_two_ms),
                             {"Transmisión caída", "127.0.0.1:8000 responde con un error desde las 15:10."}},
                    TextCase{"with_a_mount",
                             off_air_found(silent, std::nullopt, main_mount, ten_past_two_ms),
                             {"Transmisión caída",
                              "radio.example:8000/radio.mp3 responde, pero sin transmisión desde las 15:10."}},
                    TextCase{"back_after_minutes_watched",
                             back_after(4 * minute_ms + 59'000, false),
                             {"Transmisión restablecida", "127.0.0.1:8000 vuelve a emitir tras 4 min sin señal."}},
                    TextCase{"back_after_seconds",
                             back_after(45'000, false, other_port),
                             {"Transmisión restablecida", "127.0.0.1:8001 vuelve a emitir tras 45 s sin señal."}},
                    TextCase{"back_after_an_outage_with_a_gap",
                             back_after(4 * minute_ms, true, main_mount),
                             {"Transmisión restablecida",
                              "radio.example:8000/radio.mp3 vuelve a emitir tras al menos 4 min sin señal."}}),
    [](const testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

TEST(SpokenDuration, CountsSecondsThenMinutesThenHours)
{
    EXPECT_EQ(spoken_duration(0), "0 s");
    EXPECT_EQ(spoken_duration(59'999), "59 s");
    EXPECT_EQ(spoken_duration(60'000), "1 min");
    EXPECT_EQ(spoken_duration(59 * minute_ms + 59'999), "59 min");
    EXPECT_EQ(spoken_duration(60 * minute_ms), "1 h");
    EXPECT_EQ(spoken_duration(125 * minute_ms), "2 h 5 min");
    EXPECT_EQ(spoken_duration(30 * 60 * minute_ms), "30 h");
}

TEST(TrayTooltip, NamesTheServerAndWhatTheLastRefreshFound)
{
    Refresh refresh;
    refresh.listeners = 27;
    EXPECT_EQ(tray_tooltip(icecast, refresh), "Monitor Streaming QUENTOVA\n127.0.0.1:8000: 27 oyentes");
    EXPECT_EQ(tray_tooltip(main_mount, refresh),
              "Monitor Streaming QUENTOVA\nradio.example:8000/radio.mp3: 27 oyentes");
    refresh.listeners.reset();
    EXPECT_EQ(tray_tooltip(icecast, refresh), "Monitor Streaming QUENTOVA\n127.0.0.1:8000");
    refresh.outcome = Outcome::unreachable;
    EXPECT_EQ(tray_tooltip(icecast, refresh), "Monitor Streaming QUENTOVA\n127.0.0.1:8000: no responde");
    refresh.outcome = Outcome::no_stream;
    refresh.listeners = 0;
    EXPECT_EQ(tray_tooltip(icecast, refresh), "Monitor Streaming QUENTOVA\n127.0.0.1:8000: sin transmisión");
    refresh.outcome = Outcome::unreadable;
    refresh.listeners.reset();
    EXPECT_EQ(tray_tooltip(icecast, refresh), "Monitor Streaming QUENTOVA\n127.0.0.1:8000: con error");
    refresh.http_status = 502;
    EXPECT_EQ(tray_tooltip(icecast, refresh), "Monitor Streaming QUENTOVA\n127.0.0.1:8000: con error (HTTP 502)");
}

} // namespace
