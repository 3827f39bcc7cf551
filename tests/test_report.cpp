#include "history/report.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

constexpr std::int64_t second = 1000;
constexpr std::int64_t minute = 60 * second;
constexpr std::int64_t hour = 60 * minute;
constexpr std::int64_t fold = 5 * minute;

const QTimeZone madrid("Europe/Madrid");
// A Monday in winter, an hour ahead of UTC.
const QDate monday(2027, 1, 4);
// Long after every day the tests report.
const std::int64_t later = QDate(2030, 1, 1).startOfDay(madrid).toMSecsSinceEpoch();

std::int64_t at(QDate day, int hours, int minutes = 0, int seconds = 0, const QTimeZone& zone = madrid)
{
    return QDateTime(day, QTime(hours, minutes, seconds), zone).toMSecsSinceEpoch();
}

// A five-minute interval: `on_air_ms` of it on air with `listeners`, `off_air_ms` off air, the rest unwatched.
HistoryPoint interval(std::int64_t start, double listeners, std::int64_t on_air_ms = fold, std::int64_t off_air_ms = 0)
{
    HistoryPoint point;
    point.time_ms = start;
    point.span_ms = fold;
    point.on_air_ms = on_air_ms;
    point.off_air_ms = off_air_ms;
    point.listener_ms = listeners * static_cast<double>(on_air_ms);
    point.listeners = listeners;
    if (on_air_ms > 0) {
        point.most = std::llround(listeners);
        point.most_ms = start;
    }
    return point;
}

// Intervals on air with `listeners` from `from` up to `to`.
void add_intervals(std::vector<HistoryPoint>& points, std::int64_t from, std::int64_t to, double listeners)
{
    for (std::int64_t start = from; start < to; start += fold)
        points.push_back(interval(start, listeners));
}

Report report_of_day(const std::vector<HistoryPoint>& intervals, QDate day = monday,
                     const std::vector<SongSeen>& songs = {}, const QTimeZone& zone = madrid)
{
    return build_report(intervals, songs, {day, day}, later, zone);
}

TEST(Report, DayFigures)
{
    const std::int64_t start = monday.startOfDay(madrid).toMSecsSinceEpoch();
    const std::int64_t day = 24 * hour;
    const std::int64_t noon = at(monday, 12);
    const std::vector<SongSeen> songs{{"Antes", noon - minute, noon - 15 * second}, {"Pico", noon, noon + 2 * minute}};
    const struct
    {
        const char* name;
        std::function<std::vector<HistoryPoint>()> intervals;
        Figures expected;
    } cases[] = {
        {"a whole day on air: listening hours, the mean, full availability",
         [&] {
             std::vector<HistoryPoint> points;
             add_intervals(points, start, start + day, 10);
             return points;
         },
         {Peak{10, start, false, std::nullopt}, 10.0 * day, day, 0, 0}},
        {"an hour watched: the rest is unwatched, not off air",
         [&] {
             std::vector<HistoryPoint> points;
             add_intervals(points, noon, noon + hour, 4);
             return points;
         },
         {Peak{4, noon, false, "Pico"}, 4.0 * hour, hour, 0, day - hour}},
        {"an outage: off-air time counts as watched, and lowers availability",
         [&] {
             return std::vector{interval(noon, 6), interval(noon + fold, 6, minute, 4 * minute),
                                interval(noon + 2 * fold, 0, 0, fold)};
         },
         {Peak{6, noon, false, "Pico"}, 6.0 * (fold + minute), fold + minute, 9 * minute, day - 3 * fold}},
        {"a gap inside an interval is neither on air nor off",
         [&] { return std::vector{interval(noon, 8, 2 * minute, 0)}; },
         {Peak{8, noon, false, "Pico"}, 8.0 * 2 * minute, 2 * minute, 0, day - 2 * minute}},
        {"the server's peak between refreshes is the peak, known to its interval",
         [&] {
             HistoryPoint between = interval(noon + fold, 12);
             between.most_ms = noon + fold + 30 * second;
             between.server_peak = 15;
             return std::vector{interval(noon, 9), between};
         },
         {Peak{15, noon + fold, true, std::nullopt}, 21.0 * fold, 2 * fold, 0, day - 2 * fold}},
        {"a server's peak no higher than the refreshes' keeps the refresh's time and song",
         [&] {
             HistoryPoint same = interval(noon, 12);
             same.most_ms = noon + 30 * second;
             same.server_peak = 12;
             return std::vector{same};
         },
         {Peak{12, noon + 30 * second, false, "Pico"}, 12.0 * fold, fold, 0, day - fold}},
        {"of equal peaks, the first; its song is the one still shown within a refresh gap",
         [&] {
             HistoryPoint first = interval(noon - fold, 7);
             first.most_ms = noon - 5 * second;
             return std::vector{first, interval(noon, 7)};
         },
         {Peak{7, noon - 5 * second, false, "Antes"}, 7.0 * 2 * fold, 2 * fold, 0, day - 2 * fold}},
        {"intervals of other days do not count",
         [&] {
             return std::vector{interval(start - fold, 50), interval(start, 1), interval(start + day, 50)};
         },
         {Peak{1, start, false, std::nullopt}, 1.0 * fold, fold, 0, day - fold}},
        {"nothing watched: no peak, no mean, no availability",
         [] { return std::vector<HistoryPoint>{}; },
         {std::nullopt, 0, 0, 0, day}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const Report report = report_of_day(each.intervals(), monday, songs);
        ASSERT_EQ(report.days.size(), 1u);
        EXPECT_EQ(report.days[0].figures, each.expected);
        EXPECT_EQ(report.total, each.expected);
    }

    const Figures outage = report_of_day(cases[2].intervals()).total;
    EXPECT_DOUBLE_EQ(*outage.mean_listeners(), 6);
    EXPECT_DOUBLE_EQ(*outage.availability(), 6.0 / 15);
    EXPECT_DOUBLE_EQ(outage.listening_hours(), 6.0 * 6 / 60);
    const Figures none = report_of_day({}).total;
    EXPECT_FALSE(none.mean_listeners() || none.availability());
}

TEST(Report, TotalsOfThePeriodAndTodayUpToNow)
{
    std::vector<HistoryPoint> points;
    add_intervals(points, at(monday, 10), at(monday, 12), 10);
    add_intervals(points, at(monday.addDays(2), 20), at(monday.addDays(2), 21), 40);
    points.push_back(interval(at(monday.addDays(2), 21), 0, 0, fold));
    const std::int64_t now = at(monday.addDays(2), 21, 7);
    const Report report = build_report(points, {}, last_days(monday.addDays(2), 3), now, madrid);
    ASSERT_EQ(report.days.size(), 3u);
    EXPECT_EQ(report.days[0].day, monday);
    EXPECT_EQ(report.days[2].end_ms, now);
    EXPECT_EQ(report.days[1].figures.unwatched_ms, 24 * hour);
    EXPECT_EQ(report.days[2].figures.unwatched_ms, 21 * hour + 7 * minute - hour - fold);
    const Figures& total = report.total;
    EXPECT_EQ(total.peak, (Peak{40, at(monday.addDays(2), 20), false, std::nullopt}));
    EXPECT_DOUBLE_EQ(total.listening_hours(), 20 + 40);
    EXPECT_DOUBLE_EQ(*total.mean_listeners(), 60.0 / 3);
    EXPECT_EQ(total.off_air_ms, fold);
    EXPECT_EQ(total.unwatched_ms, 22 * hour + 24 * hour + 20 * hour + 2 * minute);

    // Intervals stamped after now, by a clock set wrong, are left out.
    points.push_back(interval(at(monday.addDays(2), 23), 500));
    EXPECT_EQ(build_report(points, {}, last_days(monday.addDays(2), 3), now, madrid).total, total);
}

TEST(Report, DaylightSavingDaysHaveTheirOwnLength)
{
    const struct
    {
        QDate day;
        std::int64_t length;
        int night_quarters;
    } days[] = {
        {{2026, 3, 29}, 23 * hour, 5 * 4},  // 02:00 becomes 03:00
        {{2026, 10, 25}, 25 * hour, 7 * 4}, // 02:00 to 03:00 happens twice
    };
    for (const auto& each : days) {
        SCOPED_TRACE(each.day.toString(Qt::ISODate).toStdString());
        const std::int64_t start = each.day.startOfDay(madrid).toMSecsSinceEpoch();
        std::vector<HistoryPoint> points;
        add_intervals(points, start, start + each.length, 10);
        const Report report = report_of_day(points, each.day);
        ASSERT_EQ(report.days.size(), 1u);
        EXPECT_EQ(report.days[0].end_ms - report.days[0].start_ms, each.length);
        EXPECT_DOUBLE_EQ(report.total.listening_hours(), 10.0 * each.length / hour);
        EXPECT_EQ(report.total.unwatched_ms, 0);
        EXPECT_EQ(report.total.availability(), 1.0);
        // Both are Sundays: their dayparts are the weekend's, the night's hours as the clock showed them.
        const DaypartFigures& night = report.dayparts[5];
        EXPECT_TRUE(night.weekend);
        EXPECT_EQ(night.part, Daypart::night);
        EXPECT_EQ(night.quarter_hours, each.night_quarters);
        EXPECT_DOUBLE_EQ(night.listening_hours(), 10.0 * each.night_quarters / 4);
        EXPECT_EQ(report.dayparts[6].quarter_hours, 4 * 4); // 06–10
        EXPECT_FALSE(report.dayparts[0].quarter_hour_mean); // no weekday
    }
}

TEST(Report, DaysAndDaypartsOfAHalfHourZone)
{
    const QTimeZone kolkata("Asia/Kolkata"); // five and a half hours ahead of UTC
    if (!kolkata.isValid())
        GTEST_SKIP() << "this system's zone data has no Asia/Kolkata (Qt for Windows knows it as Asia/Calcutta)";
    const QDate day(2027, 1, 4);
    const std::vector<HistoryPoint> points{
        interval(at(day, 23, 55, 0, kolkata), 3), interval(at(day.addDays(1), 0, 0, 0, kolkata), 5),
        interval(at(day.addDays(1), 5, 55, 0, kolkata), 7), interval(at(day.addDays(1), 6, 0, 0, kolkata), 9)};
    const Report report = build_report(points, {}, {day, day.addDays(1)}, later, kolkata);
    ASSERT_EQ(report.days.size(), 2u);
    EXPECT_EQ(report.days[0].figures.peak->listeners, 3);
    EXPECT_EQ(report.days[1].figures.peak->listeners, 9);
    EXPECT_DOUBLE_EQ(report.dayparts[4].listener_ms, 3.0 * fold);  // 19–24 of Monday
    EXPECT_DOUBLE_EQ(report.dayparts[0].listener_ms, 12.0 * fold); // 00–06 of Tuesday
    EXPECT_DOUBLE_EQ(*report.dayparts[0].quarter_hour_mean, 6);
    EXPECT_DOUBLE_EQ(report.dayparts[1].listener_ms, 9.0 * fold); // 06–10
}

TEST(Report, QuarterHourMeansAveragedOverTheDaypart)
{
    const QDate saturday = monday.addDays(5);
    std::vector<HistoryPoint> points{// 07:00–07:15, watched whole: the mean of 10, 20 and 30.
                                     interval(at(monday, 7, 0), 10), interval(at(monday, 7, 5), 20),
                                     interval(at(monday, 7, 10), 30),
                                     // 07:15–07:30, five minutes watched: 40; unwatched time does not dilute it.
                                     interval(at(monday, 7, 15), 40),
                                     // 08:00–08:15, off air whole: no one could listen.
                                     interval(at(monday, 8, 0), 0, 0, fold),
                                     // 09:45–10:00, half on air with 30, half off air: 15.
                                     interval(at(monday, 9, 45), 30, fold / 2, fold / 2),
                                     // 10:00 is the next daypart's, Saturday the weekend's.
                                     interval(at(monday, 10, 0), 100), interval(at(saturday, 7, 0), 60)};
    const Report report = build_report(points, {}, {monday, saturday}, later, madrid);
    const DaypartFigures& morning = report.dayparts[1];
    EXPECT_EQ(morning.quarter_hours, 4);
    EXPECT_DOUBLE_EQ(*morning.quarter_hour_mean, (20.0 + 40 + 0 + 15) / 4);
    EXPECT_DOUBLE_EQ(morning.listener_ms, (10.0 + 20 + 30 + 40) * fold + 30.0 * fold / 2);
    EXPECT_DOUBLE_EQ(*report.dayparts[2].quarter_hour_mean, 100);
    EXPECT_DOUBLE_EQ(*report.dayparts[6].quarter_hour_mean, 60);
    EXPECT_FALSE(report.dayparts[3].quarter_hour_mean);
    for (std::size_t each = 0; each < report.dayparts.size(); ++each) {
        EXPECT_EQ(report.dayparts[each].weekend, each >= 5);
        EXPECT_EQ(report.dayparts[each].part, all_dayparts[each % 5]);
    }
}

TEST(Report, Periods)
{
    const QDate today(2027, 1, 4);
    EXPECT_EQ(last_days(today, 7), (ReportPeriod{{2026, 12, 29}, today}));
    EXPECT_EQ(last_days(today, 30), (ReportPeriod{{2026, 12, 6}, today}));
    EXPECT_EQ(calendar_month(2027, 1, today), (ReportPeriod{{2027, 1, 1}, today}));
    EXPECT_EQ(calendar_month(2026, 12, today), (ReportPeriod{{2026, 12, 1}, {2026, 12, 31}}));
    EXPECT_EQ(calendar_month(2028, 2, QDate(2028, 5, 1)), (ReportPeriod{{2028, 2, 1}, {2028, 2, 29}}));
    EXPECT_TRUE(build_report({}, {}, calendar_month(2027, 2, today), later, madrid).days.empty());
    EXPECT_EQ(build_report({}, {}, last_days(today, 7), later, madrid).days.size(), 7u);
    EXPECT_EQ(period_end_ms(last_days(today, 7), madrid) - period_start_ms(last_days(today, 7), madrid), 7 * 24 * hour);
}

// Refreshes every 15 s from `from`, one per figure; nullopt for one off air.
std::vector<HistoryPoint> refreshes(std::int64_t from, std::vector<std::optional<double>> figures)
{
    std::vector<HistoryPoint> points;
    for (const std::optional<double>& figure : figures) {
        HistoryPoint point;
        point.time_ms = from + static_cast<std::int64_t>(points.size()) * 15 * second;
        point.outcome = figure ? Outcome::on_air : Outcome::unreachable;
        point.listeners = figure;
        points.push_back(point);
    }
    return points;
}

TEST(Report, SongRows)
{
    const std::int64_t noon = at(monday, 12);
    const std::int64_t s = 15 * second;
    const struct
    {
        const char* name;
        std::function<std::vector<HistoryPoint>()> refreshes;
        SongSeen song;
        SongRow expected;
    } cases[] = {
        {"rises are joins and falls leaves, each refresh counting until the next",
         [&] {
             return refreshes(noon, {10, 12, 11, 11, 13, 20});
         },
         {"A", noon, noon + 4 * s},
         {noon, "A", 5 * s, true, 10, 13, 4, 1, 57.0 * s}},
        {"past the longest gap is no data: the gap's time is capped and its change unknown",
         [&] {
             std::vector<HistoryPoint> points = refreshes(noon, {10, 10, 20, 20, 5});
             for (std::size_t each = 2; each < points.size(); ++each)
                 points[each].time_ms += 90 * second;
             return points;
         },
         {"B", noon, noon + 3 * s + 90 * second},
         {noon, "B", s + longest_refresh_gap_ms + 2 * s, true, 10, 20, 0, 0,
          10.0 * s + 10.0 * longest_refresh_gap_ms + 20.0 * 2 * s}},
        {"an outage during the song is not its time, and breaks its changes",
         [&] {
             return refreshes(noon, {10, std::nullopt, std::nullopt, 5, 5});
         },
         {"C", noon, noon + 3 * s},
         {noon, "C", 2 * s, true, 10, 5, 0, 0, 15.0 * s}},
        {"a refresh on air without a figure is left out",
         [&] {
             std::vector<HistoryPoint> points = refreshes(noon, {8, 9, 10});
             points[1].listeners.reset();
             return points;
         },
         {"D", noon, noon + 2 * s},
         {noon, "D", s, true, 8, 10, 0, 0, 8.0 * s}},
        {"two mounts: the followed one's listeners, not the server's total",
         [&] {
             std::vector<HistoryPoint> points = refreshes(noon, {10, 14, 14});
             for (HistoryPoint& point : points) {
                 point.sources = {{"/radio.mp3", std::llround(*point.listeners)}, {"/otra.mp3", 90}};
                 point.total = *point.listeners + 90;
             }
             points[1].sources[1].listeners = 10;
             points[1].total = 24;
             return points;
         },
         {"E", noon, noon + 2 * s},
         {noon, "E", 2 * s, true, 10, 14, 4, 0, 24.0 * s}},
        {"a song whose refreshes are gone keeps its time seen, with no figures",
         [] { return std::vector<HistoryPoint>{}; },
         {"F", noon, noon + 3 * minute},
         {noon, "F", 3 * minute, false, 0, 0, 0, 0, 0}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const std::vector<SongRow> rows = song_rows(each.refreshes(), {each.song}, monday, madrid);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0], each.expected);
    }
    const SongRow first = song_rows(cases[0].refreshes(), {cases[0].song}, monday, madrid)[0];
    EXPECT_DOUBLE_EQ(*first.mean_listeners(), 57.0 / 5);
    EXPECT_DOUBLE_EQ(first.listener_minutes(), 57.0 / 4);
    EXPECT_FALSE(song_rows({}, {cases[5].song}, monday, madrid)[0].mean_listeners());
}

TEST(Report, SongsOfADayAreThoseThatStartedInIt)
{
    // One song across midnight, reckoned to its end on the day it started.
    const std::int64_t midnight = monday.addDays(1).startOfDay(madrid).toMSecsSinceEpoch();
    const std::vector<HistoryPoint> points = refreshes(midnight - 30 * second, {10, 11, 12, 14, 9});
    const std::vector<SongSeen> songs{{"Antes", midnight - 5 * minute, midnight - 45 * second},
                                      {"Medianoche", midnight - 30 * second, midnight + 15 * second},
                                      {"Después", midnight + 30 * second, midnight + 60 * second}};
    const std::vector<SongRow> monday_rows = song_rows(points, songs, monday, madrid);
    ASSERT_EQ(monday_rows.size(), 2u);
    EXPECT_EQ(monday_rows[1], (SongRow{midnight - 30 * second, "Medianoche", 4 * 15 * second, true, 10, 14, 4, 0,
                                       (10.0 + 11 + 12 + 14) * 15 * second}));
    const std::vector<SongRow> tuesday_rows = song_rows(points, songs, monday.addDays(1), madrid);
    ASSERT_EQ(tuesday_rows.size(), 1u);
    EXPECT_EQ(tuesday_rows[0].title, "Después");

    // The hour repeated when clocks go back holds two songs at 02:30, both of that day.
    const QDate autumn(2026, 10, 25);
    const std::int64_t first_half_past_two = QDateTime(autumn, QTime(0, 30), Qt::UTC).toMSecsSinceEpoch();
    const std::vector<SongRow> repeated =
        song_rows({},
                  {{"Primera", first_half_past_two, first_half_past_two + minute},
                   {"Segunda", first_half_past_two + hour, first_half_past_two + hour + minute}},
                  autumn, madrid);
    EXPECT_EQ(repeated.size(), 2u);

    EXPECT_EQ(song_at(songs, midnight), "Medianoche");
    EXPECT_EQ(song_at(songs, midnight + 29 * second), "Medianoche"); // until the next refresh
    EXPECT_EQ(song_at(songs, midnight - 6 * minute), std::nullopt);
    EXPECT_EQ(song_at(songs, midnight + minute + longest_refresh_gap_ms - 1), "Después");
    EXPECT_EQ(song_at(songs, midnight + minute + longest_refresh_gap_ms), std::nullopt);
}

} // namespace
