#include "history/time_axis.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using namespace std::chrono_literals;

constexpr std::int64_t minute = 60 * 1000;
constexpr std::int64_t hour = 60 * minute;
constexpr std::int64_t day = 24 * hour;

std::int64_t utc(const char* iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toMSecsSinceEpoch();
}

struct Expected
{
    const char* label;
    const char* utc;
};

struct AxisCase
{
    const char* name;
    const char* zone;
    const char* start; // UTC
    const char* end;   // UTC
    std::int64_t step_ms;
    std::vector<Expected> ticks;
};

void PrintTo(const AxisCase& row, std::ostream* out)
{
    *out << row.name;
}

std::string shown(const std::vector<TimeTick>& ticks)
{
    std::string text;
    for (const TimeTick& tick : ticks)
        text += tick.label.toStdString() + "@"
                + QDateTime::fromMSecsSinceEpoch(tick.time_ms, QTimeZone::utc()).toString(Qt::ISODate).toStdString()
                + " ";
    return text;
}

class TimeAxis : public testing::TestWithParam<AxisCase>
{
};

TEST_P(TimeAxis, TicksFallOnTheZonesWallClock)
{
    const AxisCase& row = GetParam();
    const QTimeZone zone(row.zone);
    ASSERT_TRUE(zone.isValid()) << row.zone;
    std::vector<TimeTick> expected;
    for (const Expected& tick : row.ticks)
        expected.push_back({utc(tick.utc), QString::fromLatin1(tick.label)});
    // The system's zone data must know the day's clock change as the row does (Wine's may not).
    for (const TimeTick& tick : expected) {
        const QString shown_there =
            QDateTime::fromMSecsSinceEpoch(tick.time_ms, zone)
                .toString(row.step_ms >= day ? QStringLiteral("dd/MM") : QStringLiteral("HH:mm"));
        if (shown_there != tick.label)
            GTEST_SKIP() << row.zone << " here shows " << shown_there.toStdString() << " for "
                         << tick.label.toStdString();
    }
    const std::vector<TimeTick> ticks = time_ticks(utc(row.start), utc(row.end), row.step_ms, zone);
    EXPECT_EQ(ticks, expected) << "got " << shown(ticks) << "\nnot " << shown(expected);
}

INSTANTIATE_TEST_SUITE_P(
    Zones, TimeAxis,
    testing::Values(
        // Chile skips 2024-09-08's midnight; the window froze on the day after.
        AxisCase{"santiago_the_day_after_a_day_without_midnight",
                 "America/Santiago",
                 "2024-09-08T13:00:00Z",
                 "2024-09-09T13:00:00Z",
                 3 * hour,
                 {{"12:00", "2024-09-08T15:00:00Z"},
                  {"15:00", "2024-09-08T18:00:00Z"},
                  {"18:00", "2024-09-08T21:00:00Z"},
                  {"21:00", "2024-09-09T00:00:00Z"},
                  {"00:00", "2024-09-09T03:00:00Z"},
                  {"03:00", "2024-09-09T06:00:00Z"},
                  {"06:00", "2024-09-09T09:00:00Z"},
                  {"09:00", "2024-09-09T12:00:00Z"}}},
        AxisCase{"santiago_day_starts_at_one",
                 "America/Santiago",
                 "2024-09-07T22:00:00Z",
                 "2024-09-08T21:00:00Z",
                 6 * hour,
                 {{"18:00", "2024-09-07T22:00:00Z"},
                  {"01:00", "2024-09-08T04:00:00Z"},
                  {"06:00", "2024-09-08T09:00:00Z"},
                  {"12:00", "2024-09-08T15:00:00Z"},
                  {"18:00", "2024-09-08T21:00:00Z"}}},
        AxisCase{"santiago_week_of_days_one_starting_at_one",
                 "America/Santiago",
                 "2024-09-05T12:00:00Z",
                 "2024-09-10T12:00:00Z",
                 day,
                 {{"06/09", "2024-09-06T04:00:00Z"},
                  {"07/09", "2024-09-07T04:00:00Z"},
                  {"08/09", "2024-09-08T04:00:00Z"},
                  {"09/09", "2024-09-09T03:00:00Z"},
                  {"10/09", "2024-09-10T03:00:00Z"}}},
        AxisCase{"havana_skips_midnight",
                 "America/Havana",
                 "2024-03-10T01:00:00Z",
                 "2024-03-10T12:00:00Z",
                 2 * hour,
                 {{"20:00", "2024-03-10T01:00:00Z"},
                  {"22:00", "2024-03-10T03:00:00Z"},
                  {"01:00", "2024-03-10T05:00:00Z"},
                  {"02:00", "2024-03-10T06:00:00Z"},
                  {"04:00", "2024-03-10T08:00:00Z"},
                  {"06:00", "2024-03-10T10:00:00Z"},
                  {"08:00", "2024-03-10T12:00:00Z"}}},
        // Midnight comes twice; which of the two a day starts at is Qt's to say, so the row starts after both.
        AxisCase{"havana_hours_after_midnight_came_twice",
                 "America/Havana",
                 "2024-11-03T05:30:00Z",
                 "2024-11-03T09:00:00Z",
                 hour,
                 {{"01:00", "2024-11-03T06:00:00Z"},
                  {"02:00", "2024-11-03T07:00:00Z"},
                  {"03:00", "2024-11-03T08:00:00Z"},
                  {"04:00", "2024-11-03T09:00:00Z"}}},
        AxisCase{"cairo_skips_midnight",
                 "Africa/Cairo",
                 "2024-04-25T16:00:00Z",
                 "2024-04-26T09:00:00Z",
                 6 * hour,
                 {{"18:00", "2024-04-25T16:00:00Z"},
                  {"01:00", "2024-04-25T22:00:00Z"},
                  {"06:00", "2024-04-26T03:00:00Z"},
                  {"12:00", "2024-04-26T09:00:00Z"}}},
        AxisCase{"beirut_days_across_a_skipped_midnight",
                 "Asia/Beirut",
                 "2024-03-29T12:00:00Z",
                 "2024-04-02T12:00:00Z",
                 day,
                 {{"30/03", "2024-03-29T22:00:00Z"},
                  {"31/03", "2024-03-30T22:00:00Z"},
                  {"01/04", "2024-03-31T21:00:00Z"},
                  {"02/04", "2024-04-01T21:00:00Z"}}},
        AxisCase{
            "beirut_turned_back_at_midnight",
            "Asia/Beirut",
            "2024-10-26T06:00:00Z",
            "2024-10-27T18:00:00Z",
            12 * hour,
            {{"12:00", "2024-10-26T09:00:00Z"}, {"00:00", "2024-10-26T22:00:00Z"}, {"12:00", "2024-10-27T10:00:00Z"}}},
        AxisCase{
            "madrid_skips_two_oclock",
            "Europe/Madrid",
            "2024-03-30T23:30:00Z",
            "2024-03-31T02:30:00Z",
            hour,
            {{"01:00", "2024-03-31T00:00:00Z"}, {"03:00", "2024-03-31T01:00:00Z"}, {"04:00", "2024-03-31T02:00:00Z"}}},
        AxisCase{"madrid_day_of_twenty_five_hours",
                 "Europe/Madrid",
                 "2024-10-26T20:00:00Z",
                 "2024-10-27T20:00:00Z",
                 6 * hour,
                 {{"00:00", "2024-10-26T22:00:00Z"},
                  {"06:00", "2024-10-27T05:00:00Z"},
                  {"12:00", "2024-10-27T11:00:00Z"},
                  {"18:00", "2024-10-27T17:00:00Z"}}},
        AxisCase{"lord_howe_moves_half_an_hour",
                 "Australia/Lord_Howe",
                 "2024-10-05T11:30:00Z",
                 "2024-10-05T23:00:00Z",
                 3 * hour,
                 {{"00:00", "2024-10-05T13:30:00Z"},
                  {"03:00", "2024-10-05T16:00:00Z"},
                  {"06:00", "2024-10-05T19:00:00Z"},
                  {"09:00", "2024-10-05T22:00:00Z"}}},
        AxisCase{
            "lord_howe_half_hours_skip_two_oclock",
            "Australia/Lord_Howe",
            "2024-10-05T14:45:00Z",
            "2024-10-05T16:15:00Z",
            30 * minute,
            {{"01:30", "2024-10-05T15:00:00Z"}, {"02:30", "2024-10-05T15:30:00Z"}, {"03:00", "2024-10-05T16:00:00Z"}}},
        AxisCase{"utc_hour_in_ten_minutes",
                 "UTC",
                 "2024-05-03T12:00:00Z",
                 "2024-05-03T13:00:00Z",
                 10 * minute,
                 {{"12:00", "2024-05-03T12:00:00Z"},
                  {"12:10", "2024-05-03T12:10:00Z"},
                  {"12:20", "2024-05-03T12:20:00Z"},
                  {"12:30", "2024-05-03T12:30:00Z"},
                  {"12:40", "2024-05-03T12:40:00Z"},
                  {"12:50", "2024-05-03T12:50:00Z"},
                  {"13:00", "2024-05-03T13:00:00Z"}}},
        // Day numbers that are multiples of five, wherever the month's range starts.
        AxisCase{"utc_month_in_five_days",
                 "UTC",
                 "2024-04-03T13:00:00Z",
                 "2024-05-03T13:00:00Z",
                 5 * day,
                 {{"04/04", "2024-04-04T00:00:00Z"},
                  {"09/04", "2024-04-09T00:00:00Z"},
                  {"14/04", "2024-04-14T00:00:00Z"},
                  {"19/04", "2024-04-19T00:00:00Z"},
                  {"24/04", "2024-04-24T00:00:00Z"},
                  {"29/04", "2024-04-29T00:00:00Z"}}}),
    [](const testing::TestParamInfo<AxisCase>& info) { return std::string(info.param.name); });

// Every day of a year in every zone, for each range the chart shows: ticks in
// range, strictly increasing, bounded, and labelled with their own local time.
TEST(TimeAxis, EveryDayOfAYearInEveryZoneGivesOrderedTicks)
{
    struct Range
    {
        std::int64_t length_ms;
        std::int64_t step_ms;
    };
    for (const char* name : {"America/Santiago", "America/Havana", "Africa/Cairo", "Asia/Beirut", "Europe/Madrid",
                             "Australia/Lord_Howe", "UTC"}) {
        const QTimeZone zone(name);
        ASSERT_TRUE(zone.isValid()) << name;
        for (std::int64_t end = utc("2024-01-01T10:00:00Z"); end < utc("2025-01-01T10:00:00Z"); end += day) {
            for (const Range range : {Range{hour, 5 * minute}, Range{day, hour}, Range{day, 3 * hour},
                                      Range{7 * day, day}, Range{30 * day, 2 * day}}) {
                const std::vector<TimeTick> ticks = time_ticks(end - range.length_ms, end, range.step_ms, zone);
                SCOPED_TRACE(testing::Message()
                             << name << " ending "
                             << QDateTime::fromMSecsSinceEpoch(end, zone).toString(Qt::ISODate).toStdString()
                             << " step " << range.step_ms / minute << " min: " << shown(ticks));
                ASSERT_FALSE(ticks.empty());
                ASSERT_LE(ticks.size(), max_time_ticks);
                for (std::size_t index = 0; index < ticks.size(); ++index) {
                    const QDateTime local = QDateTime::fromMSecsSinceEpoch(ticks[index].time_ms, zone);
                    ASSERT_GE(ticks[index].time_ms, end - range.length_ms);
                    ASSERT_LE(ticks[index].time_ms, end);
                    if (index > 0)
                        ASSERT_GT(ticks[index].time_ms, ticks[index - 1].time_ms);
                    const bool by_days = range.step_ms >= day;
                    ASSERT_EQ(ticks[index].label, local.toString(by_days ? "dd/MM" : "HH:mm"));
                    const bool day_start = local == local.date().startOfDay(zone);
                    const bool on_a_step = local.time().msecsSinceStartOfDay() % range.step_ms == 0;
                    ASSERT_TRUE(day_start || (!by_days && on_a_step));
                }
            }
        }
    }
}

TEST(TimeAxis, StepLeavesRoomForTheLabels)
{
    EXPECT_EQ(tick_step_ms(day, 400, 45), 3 * hour) << "2 h is 33 px at 400 px";
    EXPECT_EQ(tick_step_ms(hour, 400, 45), 10 * minute);
    EXPECT_EQ(tick_step_ms(30 * day, 400, 45), 5 * day);
    EXPECT_EQ(tick_step_ms(30 * day, 20, 45), 10 * day) << "the longest when none fits";
    EXPECT_EQ(tick_step_ms(0, 400, 45), 10 * day);
}

} // namespace
