// When the stream is announced off air and back, and the texts the desktop shows.
#include "alerts/off_air.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr std::int64_t start_ms = 1'800'000'000'000;
constexpr std::int64_t interval_ms = 15'000;

const ServerKey icecast{"Icecast", "127.0.0.1", "8000"};
const ServerKey other_port{"Icecast", "127.0.0.1", "8001"};
const ServerKey shoutcast{"Shoutcast v2", "127.0.0.1", "8000"};

constexpr Outcome on = Outcome::on_air;
constexpr Outcome down = Outcome::unreachable;
constexpr Outcome silent = Outcome::no_stream;
constexpr Outcome garbled = Outcome::unreadable;

struct Step
{
    Outcome outcome;
    ServerKey server = icecast;
};

// An announcement expected at refresh `at`, for an outage whose first off-air
// refresh was `since` (refresh n is at start_ms + n * 15 s).
struct Expected
{
    int at;
    AnnouncementKind kind;
    Outcome found;
    int since;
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
    for (std::size_t index = 0; index < row.steps.size(); ++index) {
        const Step& step = row.steps[index];
        const OffAirStep next =
            next_off_air(state, step.server, step.outcome, start_ms + static_cast<std::int64_t>(index) * interval_ms);
        state = next.state;
        if (next.announcement)
            made.push_back(*next.announcement);
    }
    std::vector<Announcement> expected;
    for (const Expected& announcement : row.expected)
        expected.push_back({announcement.kind, announcement.found, announcement.server,
                            start_ms + announcement.since * interval_ms, start_ms + announcement.at * interval_ms});
    EXPECT_EQ(made, expected);
}

constexpr auto off_air = AnnouncementKind::off_air;
constexpr auto back = AnnouncementKind::back;

INSTANTIATE_TEST_SUITE_P(
    Refreshes, Sequence,
    testing::Values(SequenceCase{"on_air_throughout_announces_nothing", {{on}, {on}, {on}, {on}}, {}},
                    SequenceCase{"one_missed_refresh_announces_nothing", {{on}, {down}, {on}, {on}}, {}},
                    SequenceCase{"two_missed_refreshes_announce_nothing", {{on}, {down}, {silent}, {on}}, {}},
                    SequenceCase{"third_refresh_off_air_announces_once_and_the_return_gives_the_first",
                                 {{on}, {down}, {down}, {down}, {down}, {down}, {on}, {on}},
                                 {{3, off_air, down, 1}, {6, back, on, 1}}},
                    SequenceCase{"encoder_gone_is_announced_as_such",
                                 {{on}, {silent}, {silent}, {silent}, {on}},
                                 {{3, off_air, silent, 1}, {4, back, on, 1}}},
                    SequenceCase{"the_announcing_refresh_names_what_it_found",
                                 {{on}, {silent}, {silent}, {down}, {on}},
                                 {{3, off_air, down, 1}, {4, back, on, 1}}},
                    SequenceCase{"unreadable_answers_neither_count_nor_break_a_run",
                                 {{on}, {down}, {garbled}, {down}, {garbled}, {garbled}, {down}, {garbled}, {on}},
                                 {{6, off_air, down, 1}, {8, back, on, 1}}},
                    SequenceCase{
                        "unreadable_answers_alone_announce_nothing", {{on}, {garbled}, {garbled}, {garbled}, {on}}, {}},
                    SequenceCase{"an_outage_announced_stays_announced_through_unreadable_answers",
                                 {{on}, {down}, {down}, {down}, {garbled}, {down}, {on}},
                                 {{3, off_air, down, 1}, {6, back, on, 1}}},
                    SequenceCase{"off_air_since_the_start_is_no_outage", {{down}, {down}, {down}, {down}, {on}}, {}},
                    SequenceCase{"off_air_from_the_start_then_on_air_then_off_is_an_outage",
                                 {{silent}, {silent}, {silent}, {on}, {silent}, {silent}, {silent}},
                                 {{6, off_air, silent, 4}}},
                    SequenceCase{"a_mistyped_host_is_no_outage",
                                 {{on}, {down, other_port}, {down, other_port}, {down, other_port}, {down, other_port}},
                                 {}},
                    SequenceCase{"a_changed_server_starts_afresh_and_drops_the_old_outage",
                                 {{on}, {down}, {down}, {down}, {on, shoutcast}, {on}, {on}},
                                 {{3, off_air, down, 1}}},
                    SequenceCase{"a_run_broken_by_another_server_starts_again",
                                 {{on}, {down}, {down}, {on, other_port}, {on}, {down}, {down}},
                                 {}},
                    SequenceCase{"a_second_outage_is_announced_again",
                                 {{on}, {down}, {down}, {down}, {on}, {silent}, {silent}, {silent}, {on}},
                                 {{3, off_air, down, 1}, {4, back, on, 1}, {7, off_air, silent, 5}, {8, back, on, 5}}}),
    [](const testing::TestParamInfo<SequenceCase>& info) { return std::string(info.param.name); });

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

INSTANTIATE_TEST_SUITE_P(
    Announcements, Text,
    testing::Values(TextCase{"unreachable",
                             {off_air, down, icecast, ten_past_two_ms, ten_past_two_ms + 30'000},
                             {"Transmisión caída", "127.0.0.1:8000 no responde desde las 15:10."}},
                    TextCase{"encoder_gone",
                             {off_air, silent, shoutcast, ten_past_two_ms - 1, ten_past_two_ms + 30'000},
                             {"Transmisión caída", "127.0.0.1:8000 responde, pero sin transmisión desde las 15:09."}},
                    TextCase{"back_after_minutes",
                             {back, on, icecast, ten_past_two_ms, ten_past_two_ms + 4 * minute_ms + 59'000},
                             {"Transmisión restablecida", "127.0.0.1:8000 vuelve a emitir tras 4 min sin señal."}},
                    TextCase{"back_after_seconds",
                             {back, on, other_port, ten_past_two_ms, ten_past_two_ms + 45'000},
                             {"Transmisión restablecida", "127.0.0.1:8001 vuelve a emitir tras 45 s sin señal."}}),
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
    refresh.listeners.reset();
    EXPECT_EQ(tray_tooltip(icecast, refresh), "Monitor Streaming QUENTOVA\n127.0.0.1:8000");
    refresh.outcome = Outcome::unreachable;
    EXPECT_EQ(tray_tooltip(icecast, refresh), "Monitor Streaming QUENTOVA\n127.0.0.1:8000: no responde");
    refresh.outcome = Outcome::no_stream;
    refresh.listeners = 0;
    EXPECT_EQ(tray_tooltip(icecast, refresh), "Monitor Streaming QUENTOVA\n127.0.0.1:8000: sin transmisión");
}

} // namespace
