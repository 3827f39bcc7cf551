#include "history/chart_points.h"

#include <algorithm>

namespace {

// The time off air that points[index] stands for: a refresh off air lasts until
// the next refresh, or one refresh's interval when no next one follows soon;
// a folded point gives its own time off air from its start.
TimeSpan off_air_of(const std::vector<HistoryPoint>& points, std::size_t index)
{
    const HistoryPoint& point = points[index];
    if (point.span_ms > 0)
        return {point.time_ms, point.time_ms + (is_off_air(point.outcome) ? point.span_ms : point.off_air_ms)};
    if (!is_off_air(point.outcome))
        return {point.time_ms, point.time_ms};
    const bool next_soon = index + 1 < points.size() && joined(point, points[index + 1]);
    return {point.time_ms, next_soon ? points[index + 1].time_ms : point.time_ms + refresh_interval_ms};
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
    return later.time_ms - (earlier.time_ms + earlier.span_ms) <= join_limit_ms;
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
        const TimeSpan off_air = off_air_of(points, index);
        const TimeSpan clipped{std::max(off_air.begin_ms, start_ms), std::min(off_air.end_ms, end_ms)};
        if (clipped.end_ms <= clipped.begin_ms)
            continue;
        if (!spans.empty() && clipped.begin_ms <= spans.back().end_ms)
            spans.back().end_ms = std::max(spans.back().end_ms, clipped.end_ms);
        else
            spans.push_back(clipped);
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
