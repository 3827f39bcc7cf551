#pragma once

#include "history/history.h"

#include <QDate>
#include <QTimeZone>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What the audience report reads: the followed stream's history, oldest first.
class ReportSource
{
public:
    virtual ~ReportSource() = default;
    // Its five-minute intervals that start from `from_ms` up to `to_ms`.
    virtual std::vector<HistoryPoint> intervals(std::int64_t from_ms, std::int64_t to_ms) = 0;
    // Its refreshes from `from_ms` up to `to_ms`.
    virtual std::vector<HistoryPoint> refreshes(std::int64_t from_ms, std::int64_t to_ms) = 0;
    // The songs seen at some moment from `from_ms` up to `to_ms`, by their first time.
    virtual std::vector<SongSeen> songs(std::int64_t from_ms, std::int64_t to_ms) = 0;
};

// The local wall-clock time of UTC instants in one zone, quick for long runs of
// times: the zone is asked once for each hour of UTC time, and for each time of
// an hour in which its offset changes.
class LocalClock
{
public:
    explicit LocalClock(QTimeZone zone);

    // Seconds east of UTC at `time_ms`.
    int offset_s(std::int64_t time_ms);
    // The local time written as if it were UTC: milliseconds since 1970-01-01 00:00 local.
    std::int64_t wall_ms(std::int64_t time_ms) { return time_ms + offset_s(time_ms) * std::int64_t{1000}; }

private:
    int ask(std::int64_t time_ms) const;

    QTimeZone zone;
    std::int64_t hour = -1;
    bool hour_known = false;
    std::optional<int> hour_offset; // empty when the offset changes within the hour
};

// Days since 1970-01-01 of a wall-clock time, and its milliseconds into that day.
std::int64_t wall_day(std::int64_t wall_ms);
std::int64_t wall_ms_of_day(std::int64_t wall_ms);

// The days a report covers, both included.
struct ReportPeriod
{
    QDate first;
    QDate last;

    bool operator==(const ReportPeriod&) const = default;
};

// The `count` days that end today; a calendar month, up to today when it is this month.
ReportPeriod last_days(QDate today, int count);
ReportPeriod calendar_month(int year, int month, QDate today);

// The highest listeners counted: by a refresh, at its time, or by the server's own
// peak between two refreshes, known to the five-minute interval that starts at
// `time_ms`; with the song shown then (for the server's peak, at the interval's start).
struct Peak
{
    std::int64_t listeners = 0;
    std::int64_t time_ms = 0;
    bool between_refreshes = false;
    std::optional<std::string> song;

    bool operator==(const Peak&) const = default;
};

// The figures of a day or of a period.
struct Figures
{
    std::optional<Peak> peak;
    double listener_ms = 0; // Σ listeners × time on air
    std::int64_t on_air_ms = 0;
    std::int64_t off_air_ms = 0;
    std::int64_t unwatched_ms = 0; // time with no refresh to tell

    std::int64_t watched_ms() const { return on_air_ms + off_air_ms; }
    double listening_hours() const { return listener_ms / 3.6e6; }
    // Listening hours over hours on air; nothing without time on air.
    std::optional<double> mean_listeners() const;
    // Time on air over time watched, from 0 to 1; nothing without time watched.
    std::optional<double> availability() const;

    bool operator==(const Figures&) const = default;
};

struct DayFigures
{
    QDate day;
    std::int64_t start_ms = 0; // the local day's start
    std::int64_t end_ms = 0;   // the next day's start, or now for today
    Figures figures;

    bool operator==(const DayFigures&) const = default;
};

// The parts of a local day: 00–06, 06–10, 10–15, 15–19, 19–24.
enum class Daypart {
    night,
    morning,
    midday,
    afternoon,
    evening,
};
inline constexpr std::array all_dayparts{Daypart::night, Daypart::morning, Daypart::midday, Daypart::afternoon,
                                         Daypart::evening};

Daypart daypart_at(int hour);
// "00–06", "06–10", ...
const char* daypart_text(Daypart part);
// "Laborables", "Fin de semana".
const char* days_text(bool weekend);

struct DaypartFigures
{
    Daypart part = Daypart::night;
    bool weekend = false;
    // The mean listeners of each clock quarter-hour with time watched (time off
    // air counting as none), averaged over the daypart's quarter-hours.
    std::optional<double> quarter_hour_mean;
    int quarter_hours = 0;
    double listener_ms = 0;

    double listening_hours() const { return listener_ms / 3.6e6; }

    bool operator==(const DaypartFigures&) const = default;
};

struct Report
{
    ReportPeriod period;
    std::vector<DayFigures> days;
    Figures total;
    // Weekdays' five dayparts, then the weekend's.
    std::vector<DaypartFigures> dayparts;
};

// The report of a period from the followed stream's five-minute intervals and
// the songs seen in it, in local days of `zone`, up to `now_ms`.
Report build_report(const std::vector<HistoryPoint>& intervals, const std::vector<SongSeen>& songs,
                    const ReportPeriod& period, std::int64_t now_ms, const QTimeZone& zone);

// The period's bounds in UTC ms: the start of its first day and of the day after its last.
std::int64_t period_start_ms(const ReportPeriod& period, const QTimeZone& zone);
std::int64_t period_end_ms(const ReportPeriod& period, const QTimeZone& zone);

// The song shown at `time_ms`, or last seen less than a refresh gap before it,
// of songs in the order of their first time.
std::optional<std::string> song_at(const std::vector<SongSeen>& songs, std::int64_t time_ms);

// A song played on a day, reckoned from the refreshes around it.
struct SongRow
{
    std::int64_t start_ms = 0;
    std::string title;
    std::int64_t duration_ms = 0; // on air while shown; from first to last seen without refreshes
    bool counted = false;         // false when no refresh on air with a figure showed it
    std::int64_t listeners_at_start = 0;
    std::int64_t listeners_at_end = 0;
    std::int64_t joins = 0;  // at least: Σ of the rises between refreshes
    std::int64_t leaves = 0; // at least: Σ of the falls between refreshes
    double listener_ms = 0;

    std::optional<double> mean_listeners() const;
    double listener_minutes() const { return listener_ms / 60000; }

    bool operator==(const SongRow&) const = default;
};

// The songs that started on `day`, with their figures from `refreshes`, which
// should reach to the refresh after the last song's last sight.
std::vector<SongRow> song_rows(const std::vector<HistoryPoint>& refreshes, const std::vector<SongSeen>& songs,
                               QDate day, const QTimeZone& zone);
