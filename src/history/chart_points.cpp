#include "history/chart_points.h"

#include <algorithm>
#include <limits>

namespace {

// How long a refresh counts for: until the next one, or until `end_ms` when
// it is the last, for no longer than the longest gap between refreshes.
TimeSpan counted_span(const std::vector<HistoryPoint>& points, std::size_t index, std::int64_t end_ms)
{
    const std::int64_t time_ms = points[index].time_ms;
    const std::int64_t until_ms = index + 1 < points.size() ? points[index + 1].time_ms : std::max(end_ms, time_ms);
    return {time_ms, std::min(until_ms, time_ms + longest_refresh_gap_ms)};
}

TimeSpan off_air_of(const std::vector<HistoryPoint>& points, std::size_t index, std::int64_t end_ms)
{
    const HistoryPoint& point = points[index];
    if (point.span_ms > 0)
        return {point.time_ms, point.time_ms + std::min(point.off_air_ms, point.span_ms)};
    if (!is_off_air(point.outcome))
        return {point.time_ms, point.time_ms};
    return counted_span(points, index, end_ms);
}

TimeSpan clipped(TimeSpan span, std::int64_t start_ms, std::int64_t end_ms)
{
    return {std::max(span.begin_ms, start_ms), std::min(span.end_ms, end_ms)};
}

std::int64_t length_of(TimeSpan span)
{
    return std::max<std::int64_t>(0, span.end_ms - span.begin_ms);
}

// What tells one run of points from the next for the keyboard's jumps.
int run_kind(const HistoryPoint& point)
{
    if (is_off_air(point.outcome))
        return static_cast<int>(point.outcome);
    return point.span_ms > 0 && point.off_air_ms > 0 ? -1 : static_cast<int>(Outcome::on_air);
}

// The points within a range, as indices [begin, end).
struct Shown
{
    const std::vector<HistoryPoint>& points;
    std::size_t begin = 0;
    std::size_t end = 0;

    bool starts_run(std::size_t index) const
    {
        return index == begin || run_kind(points[index]) != run_kind(points[index - 1])
               || !joined(points[index - 1], points[index]);
    }

    std::size_t run_start(std::size_t index) const
    {
        while (!starts_run(index))
            --index;
        return index;
    }
};

Shown shown_in(const std::vector<HistoryPoint>& points, std::int64_t start_ms, std::int64_t end_ms)
{
    Shown shown{points};
    while (shown.begin < points.size() && !overlaps(points[shown.begin], start_ms, end_ms))
        ++shown.begin;
    shown.end = shown.begin;
    while (shown.end < points.size() && overlaps(points[shown.end], start_ms, end_ms))
        ++shown.end;
    return shown;
}

std::optional<std::size_t> earlier_change(const Shown& shown, std::int64_t cursor_ms)
{
    // The point the cursor is on or after, when there is one.
    std::size_t at = shown.end;
    while (at > shown.begin && middle_of(shown.points[at - 1]) > cursor_ms)
        --at;
    if (at == shown.begin)
        return std::nullopt;
    const std::size_t start = shown.run_start(at - 1);
    if (middle_of(shown.points[start]) < cursor_ms)
        return start;
    if (start == shown.begin)
        return std::nullopt;
    return shown.run_start(start - 1);
}

std::optional<std::size_t> later_change(const Shown& shown, std::int64_t cursor_ms)
{
    for (std::size_t index = shown.begin; index < shown.end; ++index)
        if (middle_of(shown.points[index]) > cursor_ms && shown.starts_run(index))
            return index;
    return std::nullopt;
}

} // namespace

std::optional<double> listeners_of(const HistoryPoint& point)
{
    return point.outcome == Outcome::on_air ? point.listeners : std::nullopt;
}

std::optional<double> server_total_of(const HistoryPoint& point)
{
    return point.outcome == Outcome::on_air ? point.total : std::nullopt;
}

std::optional<double> most_of(const HistoryPoint& point)
{
    if (point.outcome == Outcome::on_air && point.most)
        return static_cast<double>(*point.most);
    return listeners_of(point);
}

bool lists_several_sources(const HistoryPoint& point)
{
    return server_total_of(point) && server_total_of(point) != listeners_of(point);
}

bool joined(const HistoryPoint& earlier, const HistoryPoint& later)
{
    return later.time_ms - (earlier.time_ms + earlier.span_ms) <= longest_refresh_gap_ms;
}

std::int64_t middle_of(const HistoryPoint& point)
{
    return point.time_ms + point.span_ms / 2;
}

bool overlaps(const HistoryPoint& point, std::int64_t start_ms, std::int64_t end_ms)
{
    return point.time_ms + point.span_ms >= start_ms && point.time_ms <= end_ms;
}

std::vector<TimeSpan> off_air_spans(const std::vector<HistoryPoint>& points, std::int64_t start_ms, std::int64_t end_ms)
{
    std::vector<TimeSpan> spans;
    for (std::size_t index = 0; index < points.size(); ++index) {
        const TimeSpan off_air = clipped(off_air_of(points, index, end_ms), start_ms, end_ms);
        if (off_air.end_ms <= off_air.begin_ms)
            continue;
        if (!spans.empty() && off_air.begin_ms <= spans.back().end_ms)
            spans.back().end_ms = std::max(spans.back().end_ms, off_air.end_ms);
        else
            spans.push_back(off_air);
    }
    return spans;
}

std::int64_t total_length(const std::vector<TimeSpan>& spans)
{
    std::int64_t length = 0;
    for (const TimeSpan& span : spans)
        length += span.end_ms - span.begin_ms;
    return length;
}

std::int64_t watched_ms(const std::vector<HistoryPoint>& points, std::int64_t start_ms, std::int64_t end_ms)
{
    double watched = 0;
    for (std::size_t index = 0; index < points.size(); ++index) {
        const HistoryPoint& point = points[index];
        if (point.span_ms == 0) {
            watched += static_cast<double>(length_of(clipped(counted_span(points, index, end_ms), start_ms, end_ms)));
            continue;
        }
        // A folded interval's watched time, in the share of it that lies in the range.
        const std::int64_t inside =
            length_of(clipped({point.time_ms, point.time_ms + point.span_ms}, start_ms, end_ms));
        const std::int64_t counted = std::min(point.on_air_ms + point.off_air_ms, point.span_ms);
        watched += static_cast<double>(counted) * static_cast<double>(inside) / static_cast<double>(point.span_ms);
    }
    return static_cast<std::int64_t>(watched);
}

std::optional<std::size_t> peak_of(const std::vector<HistoryPoint>& points, std::int64_t start_ms, std::int64_t end_ms)
{
    std::optional<std::size_t> peak;
    for (std::size_t index = 0; index < points.size(); ++index) {
        const std::optional<double> most = most_of(points[index]);
        if (most && overlaps(points[index], start_ms, end_ms) && (!peak || *most > *most_of(points[*peak])))
            peak = index;
    }
    return peak;
}

std::optional<OffAirNow> off_air_now(const std::vector<HistoryPoint>& points, std::int64_t now_ms)
{
    const auto raw_off_air = [](const HistoryPoint& point) { return point.span_ms == 0 && is_off_air(point.outcome); };
    if (points.empty() || !raw_off_air(points.back()) || now_ms - points.back().time_ms > longest_refresh_gap_ms)
        return std::nullopt;
    std::size_t first = points.size() - 1;
    while (first > 0 && raw_off_air(points[first - 1]) && joined(points[first - 1], points[first]))
        --first;
    return OffAirNow{points.back().outcome, points[first].time_ms};
}

std::optional<std::size_t> nearest_point(const std::vector<HistoryPoint>& points, std::int64_t time_ms,
                                         std::int64_t reach_ms)
{
    const auto after =
        std::lower_bound(points.begin(), points.end(), time_ms, [](const HistoryPoint& point, std::int64_t time) {
            return point.time_ms + point.span_ms < time;
        });
    const auto distance = [&](const HistoryPoint& point) {
        return std::max({point.time_ms - time_ms, time_ms - (point.time_ms + point.span_ms), std::int64_t{0}});
    };
    auto nearest = points.end();
    if (after != points.end())
        nearest = after;
    if (after != points.begin() && (nearest == points.end() || distance(*std::prev(after)) <= distance(*nearest)))
        nearest = std::prev(after);
    if (nearest == points.end() || distance(*nearest) > reach_ms)
        return std::nullopt;
    return static_cast<std::size_t>(nearest - points.begin());
}

std::optional<std::size_t> stepped_point(const std::vector<HistoryPoint>& points, std::int64_t start_ms,
                                         std::int64_t end_ms, std::optional<std::int64_t> cursor_ms, ChartStep step,
                                         std::int64_t pixel_ms)
{
    const Shown shown = shown_in(points, start_ms, end_ms);
    if (shown.begin == shown.end)
        return std::nullopt;
    const std::size_t newest = shown.end - 1;
    const std::int64_t cursor = cursor_ms.value_or(std::numeric_limits<std::int64_t>::max());
    switch (step) {
    case ChartStep::first:
        return shown.begin;
    case ChartStep::last:
        return newest;
    case ChartStep::earlier:
    case ChartStep::later: {
        if (!cursor_ms)
            return newest;
        const bool back = step == ChartStep::earlier;
        const auto far_enough = [&](std::size_t index) {
            const std::int64_t middle = middle_of(points[index]);
            return back ? middle <= cursor - pixel_ms : middle >= cursor + pixel_ms;
        };
        if (back) {
            for (std::size_t index = shown.end; index > shown.begin; --index)
                if (far_enough(index - 1))
                    return index - 1;
        } else {
            for (std::size_t index = shown.begin; index < shown.end; ++index)
                if (far_enough(index))
                    return index;
        }
        return std::nullopt;
    }
    case ChartStep::earlier_change:
        return earlier_change(shown, cursor);
    case ChartStep::later_change:
        return cursor_ms ? later_change(shown, cursor) : newest;
    }
    return std::nullopt;
}
