#include "history/report.h"

#include <QDateTime>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

namespace {

constexpr std::int64_t hour_ms = 60 * 60 * 1000;
constexpr std::int64_t quarter_hour_ms = 15 * 60 * 1000;

std::int64_t floor_div(std::int64_t value, std::int64_t divisor)
{
    const std::int64_t quotient = value / divisor;
    return quotient * divisor > value ? quotient - 1 : quotient;
}

std::int64_t start_ms_of(QDate day, const QTimeZone& zone)
{
    return day.startOfDay(zone).toMSecsSinceEpoch();
}

bool weekend_on(std::int64_t wall_day_number)
{
    const std::chrono::weekday weekday{std::chrono::sys_days{std::chrono::days{wall_day_number}}};
    return weekday == std::chrono::Saturday || weekday == std::chrono::Sunday;
}

// The interval's highest count: the card's most, at its time, unless the
// server's own peak between refreshes was higher.
std::optional<Peak> peak_of(const HistoryPoint& interval)
{
    if (interval.server_peak && (!interval.most || *interval.server_peak > *interval.most))
        return Peak{*interval.server_peak, interval.time_ms, true, std::nullopt};
    if (interval.most)
        return Peak{*interval.most, interval.most_ms.value_or(interval.time_ms), false, std::nullopt};
    return std::nullopt;
}

// The first of the highest.
void keep_higher(std::optional<Peak>& kept, const std::optional<Peak>& candidate)
{
    if (candidate && (!kept || candidate->listeners > kept->listeners))
        kept = candidate;
}

void add(Figures& sum, const Figures& part)
{
    keep_higher(sum.peak, part.peak);
    sum.listener_ms += part.listener_ms;
    sum.on_air_ms += part.on_air_ms;
    sum.off_air_ms += part.off_air_ms;
    sum.unwatched_ms += part.unwatched_ms;
}

std::vector<DayFigures> days_of(const ReportPeriod& period, std::int64_t now_ms, const QTimeZone& zone)
{
    std::vector<DayFigures> days;
    if (!period.first.isValid() || !period.last.isValid())
        return days;
    std::int64_t start = start_ms_of(period.first, zone);
    for (QDate day = period.first; day <= period.last && start < now_ms; day = day.addDays(1)) {
        const std::int64_t next = start_ms_of(day.addDays(1), zone);
        days.push_back(DayFigures{day, start, std::min(next, now_ms), {}});
        start = next;
    }
    return days;
}

// The mean listeners of clock quarter-hours, summed into their daypart. Every
// zone's offset is a whole number of quarter-hours, so quarter-hours of UTC are
// those of the local clock, and the hour repeated when clocks go back is two.
class QuarterHours
{
public:
    explicit QuarterHours(std::vector<DaypartFigures>& parts) : parts(parts) {}

    void add(const HistoryPoint& interval, std::size_t part)
    {
        const std::int64_t quarter = floor_div(interval.time_ms, quarter_hour_ms);
        if (quarter != current) {
            close();
            current = quarter;
            current_part = part;
        }
        listener_ms += interval.listener_ms;
        watched_ms += interval.on_air_ms + interval.off_air_ms;
    }

    void close()
    {
        if (watched_ms > 0) {
            DaypartFigures& into = parts[current_part];
            into.quarter_hour_mean = into.quarter_hour_mean.value_or(0) + listener_ms / watched_ms;
            ++into.quarter_hours;
        }
        listener_ms = 0;
        watched_ms = 0;
    }

private:
    std::vector<DaypartFigures>& parts;
    std::int64_t current = 0;
    std::size_t current_part = 0;
    double listener_ms = 0;
    std::int64_t watched_ms = 0;
};

std::vector<DaypartFigures> empty_dayparts()
{
    std::vector<DaypartFigures> parts;
    for (const bool weekend : {false, true}) {
        for (const Daypart part : all_dayparts)
            parts.push_back(DaypartFigures{part, weekend, std::nullopt, 0, 0});
    }
    return parts;
}

// The items as given when they are in order already, which the store's are; else a sorted copy in `sorted`.
template <typename Item, typename Earlier>
const std::vector<Item>& in_order(const std::vector<Item>& items, std::vector<Item>& sorted, Earlier earlier)
{
    if (std::is_sorted(items.begin(), items.end(), earlier))
        return items;
    sorted = items;
    std::stable_sort(sorted.begin(), sorted.end(), earlier);
    return sorted;
}

const std::vector<HistoryPoint>& in_time_order(const std::vector<HistoryPoint>& points,
                                               std::vector<HistoryPoint>& sorted)
{
    return in_order(points, sorted, [](const HistoryPoint& a, const HistoryPoint& b) { return a.time_ms < b.time_ms; });
}

const std::vector<SongSeen>& in_first_order(const std::vector<SongSeen>& songs, std::vector<SongSeen>& sorted)
{
    return in_order(songs, sorted, [](const SongSeen& a, const SongSeen& b) { return a.first_ms < b.first_ms; });
}

bool counts(const HistoryPoint& refresh)
{
    return refresh.outcome == Outcome::on_air && refresh.listeners.has_value();
}

SongRow song_row(const std::vector<HistoryPoint>& refreshes, const SongSeen& song)
{
    SongRow row;
    row.start_ms = song.first_ms;
    row.title = song.title;
    auto at = std::lower_bound(refreshes.begin(), refreshes.end(), song.first_ms,
                               [](const HistoryPoint& refresh, std::int64_t time) { return refresh.time_ms < time; });
    for (; at != refreshes.end() && at->time_ms <= song.last_ms; ++at) {
        if (!counts(*at))
            continue;
        const std::int64_t listeners = std::llround(*at->listeners);
        if (!row.counted)
            row.listeners_at_start = listeners;
        row.counted = true;
        row.listeners_at_end = listeners;
        const auto next = std::next(at);
        if (next == refreshes.end())
            continue;
        const std::int64_t gap = next->time_ms - at->time_ms;
        const std::int64_t counted_ms = std::min(gap, longest_refresh_gap_ms);
        row.duration_ms += counted_ms;
        row.listener_ms += static_cast<double>(listeners) * static_cast<double>(counted_ms);
        if (next->time_ms <= song.last_ms && counts(*next) && gap <= longest_refresh_gap_ms) {
            const std::int64_t change = std::llround(*next->listeners) - listeners;
            (change > 0 ? row.joins : row.leaves) += std::abs(change);
        }
    }
    if (!row.counted)
        row.duration_ms = song.last_ms - song.first_ms;
    return row;
}

} // namespace

LocalClock::LocalClock(QTimeZone zone) : zone(std::move(zone)) {}

int LocalClock::ask(std::int64_t time_ms) const
{
    return zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(time_ms, Qt::UTC));
}

int LocalClock::offset_s(std::int64_t time_ms)
{
    const std::int64_t asked_hour = floor_div(time_ms, hour_ms);
    if (!hour_known || asked_hour != hour) {
        // An offset the same at an hour's start and at the next hour's is the
        // offset of the whole hour: clocks never change twice within one.
        const int at_start = ask(asked_hour * hour_ms);
        const int at_end = ask((asked_hour + 1) * hour_ms);
        hour = asked_hour;
        hour_known = true;
        hour_offset = at_start == at_end ? std::optional<int>(at_start) : std::nullopt;
    }
    return hour_offset ? *hour_offset : ask(time_ms);
}

std::int64_t wall_day(std::int64_t wall_ms)
{
    return floor_div(wall_ms, day_ms);
}

std::int64_t wall_ms_of_day(std::int64_t wall_ms)
{
    return wall_ms - wall_day(wall_ms) * day_ms;
}

ReportPeriod last_days(QDate today, int count)
{
    return {today.addDays(1 - count), today};
}

ReportPeriod calendar_month(int year, int month, QDate today)
{
    const QDate first(year, month, 1);
    return {first, std::min(first.addMonths(1).addDays(-1), today)};
}

std::optional<double> Figures::mean_listeners() const
{
    if (on_air_ms <= 0)
        return std::nullopt;
    return listener_ms / static_cast<double>(on_air_ms);
}

std::optional<double> Figures::availability() const
{
    if (watched_ms() <= 0)
        return std::nullopt;
    return static_cast<double>(on_air_ms) / static_cast<double>(watched_ms());
}

Daypart daypart_at(int hour)
{
    if (hour < 6)
        return Daypart::night;
    if (hour < 10)
        return Daypart::morning;
    if (hour < 15)
        return Daypart::midday;
    if (hour < 19)
        return Daypart::afternoon;
    return Daypart::evening;
}

const char* daypart_text(Daypart part)
{
    switch (part) {
    case Daypart::night:
        return "00–06";
    case Daypart::morning:
        return "06–10";
    case Daypart::midday:
        return "10–15";
    case Daypart::afternoon:
        return "15–19";
    case Daypart::evening:
        return "19–24";
    }
    return "";
}

const char* days_text(bool weekend)
{
    return weekend ? "Fin de semana" : "Laborables";
}

std::int64_t period_start_ms(const ReportPeriod& period, const QTimeZone& zone)
{
    return start_ms_of(period.first, zone);
}

std::int64_t period_end_ms(const ReportPeriod& period, const QTimeZone& zone)
{
    return start_ms_of(period.last.addDays(1), zone);
}

std::optional<std::string> song_at(const std::vector<SongSeen>& songs, std::int64_t time_ms)
{
    const auto after = std::upper_bound(songs.begin(), songs.end(), time_ms,
                                        [](std::int64_t time, const SongSeen& song) { return time < song.first_ms; });
    if (after == songs.begin())
        return std::nullopt;
    const SongSeen& song = *std::prev(after);
    if (time_ms - song.last_ms >= longest_refresh_gap_ms)
        return std::nullopt;
    return song.title;
}

Report build_report(const std::vector<HistoryPoint>& intervals, const std::vector<SongSeen>& songs,
                    const ReportPeriod& period, std::int64_t now_ms, const QTimeZone& zone)
{
    Report report{period, days_of(period, now_ms, zone), {}, empty_dayparts()};
    if (report.days.empty())
        return report;
    std::vector<SongSeen> sorted_songs;
    const std::vector<SongSeen>& songs_in_order = in_first_order(songs, sorted_songs);
    std::vector<HistoryPoint> sorted;
    LocalClock clock(zone);
    QuarterHours quarters(report.dayparts);
    auto day = report.days.begin();
    for (const HistoryPoint& interval : in_time_order(intervals, sorted)) {
        while (day != report.days.end() && interval.time_ms >= day->end_ms)
            ++day;
        if (day == report.days.end())
            break;
        if (interval.time_ms < day->start_ms)
            continue;
        Figures& figures = day->figures;
        keep_higher(figures.peak, peak_of(interval));
        figures.listener_ms += interval.listener_ms;
        figures.on_air_ms += interval.on_air_ms;
        figures.off_air_ms += interval.off_air_ms;

        const std::int64_t wall = clock.wall_ms(interval.time_ms);
        const int hour = static_cast<int>(wall_ms_of_day(wall) / hour_ms);
        const std::size_t part =
            (weekend_on(wall_day(wall)) ? all_dayparts.size() : 0) + static_cast<std::size_t>(daypart_at(hour));
        report.dayparts[part].listener_ms += interval.listener_ms;
        quarters.add(interval, part);
    }
    quarters.close();
    for (DaypartFigures& part : report.dayparts) {
        if (part.quarter_hours > 0)
            part.quarter_hour_mean = *part.quarter_hour_mean / part.quarter_hours;
    }
    for (DayFigures& day : report.days) {
        Figures& figures = day.figures;
        figures.unwatched_ms = std::max<std::int64_t>(0, day.end_ms - day.start_ms - figures.watched_ms());
        if (figures.peak)
            figures.peak->song = song_at(songs_in_order, figures.peak->time_ms);
        add(report.total, figures);
    }
    return report;
}

std::optional<double> SongRow::mean_listeners() const
{
    if (!counted || duration_ms <= 0)
        return std::nullopt;
    return listener_ms / static_cast<double>(duration_ms);
}

std::vector<SongRow> song_rows(const std::vector<HistoryPoint>& refreshes, const std::vector<SongSeen>& songs,
                               QDate day, const QTimeZone& zone)
{
    const std::int64_t start = start_ms_of(day, zone);
    const std::int64_t end = start_ms_of(day.addDays(1), zone);
    std::vector<HistoryPoint> sorted;
    const std::vector<HistoryPoint>& ordered = in_time_order(refreshes, sorted);
    std::vector<SongSeen> sorted_songs;
    std::vector<SongRow> rows;
    for (const SongSeen& song : in_first_order(songs, sorted_songs)) {
        if (song.first_ms >= start && song.first_ms < end)
            rows.push_back(song_row(ordered, song));
    }
    return rows;
}
