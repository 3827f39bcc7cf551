#pragma once

#include "history/history.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// A stretch of time from begin_ms up to end_ms, UTC ms.
struct TimeSpan
{
    std::int64_t begin_ms = 0;
    std::int64_t end_ms = 0;

    bool operator==(const TimeSpan&) const = default;
};

// The followed stream off air now: how the last refresh found it, and since
// when, the first refresh of the run of refreshes off air that ends with it.
struct OffAirNow
{
    Outcome kind = Outcome::no_stream;
    std::int64_t since_ms = 0;

    bool operator==(const OffAirNow&) const = default;
};

// The card's figure of a point, when it has one to draw (the stream on air).
std::optional<double> listeners_of(const HistoryPoint& point);
// The server's total of a point, when it has one to draw.
std::optional<double> server_total_of(const HistoryPoint& point);
// The highest card's figure a point reached.
std::optional<double> most_of(const HistoryPoint& point);
// Whether the server's total differs from the card's figure, as when it lists several sources.
bool lists_several_sources(const HistoryPoint& point);

// Whether the program ran from one point to the next: no more than the longest
// gap between refreshes lies between them, so that the line joins them.
bool joined(const HistoryPoint& earlier, const HistoryPoint& later);
std::int64_t middle_of(const HistoryPoint& point);
bool overlaps(const HistoryPoint& point, std::int64_t start_ms, std::int64_t end_ms);

// The times off air within [start_ms, end_ms], oldest first, those that touch
// made one: what the chart draws as bands and the description adds up. A
// refresh off air lasts until the next one, or until `end_ms`, for no longer
// than the longest gap; a folded interval gives its own time off air from its start.
std::vector<TimeSpan> off_air_spans(const std::vector<HistoryPoint>& points, std::int64_t start_ms,
                                    std::int64_t end_ms);
std::int64_t total_length(const std::vector<TimeSpan>& spans);

// The time within [start_ms, end_ms] the points account for, on air or off;
// the rest is time without data.
std::int64_t watched_ms(const std::vector<HistoryPoint>& points, std::int64_t start_ms, std::int64_t end_ms);

// The point with the highest card's figure within [start_ms, end_ms], the first of equals.
std::optional<std::size_t> peak_of(const std::vector<HistoryPoint>& points, std::int64_t start_ms, std::int64_t end_ms);

// Whether the last refresh, no older at `now_ms` than the longest gap, found
// the stream off air, and since when. Folded points say nothing of it.
std::optional<OffAirNow> off_air_now(const std::vector<HistoryPoint>& points, std::int64_t now_ms);

// The point that stands for `time_ms`: the nearest, when it is no further than `reach_ms`.
std::optional<std::size_t> nearest_point(const std::vector<HistoryPoint>& points, std::int64_t time_ms,
                                         std::int64_t reach_ms);

// The moves the keyboard makes from point to point.
enum class ChartStep {
    earlier,        // to the nearest point at least a pixel earlier
    later,          // to the nearest point at least a pixel later
    earlier_change, // to the start of the run of one outcome the cursor is in, or of the run before
    later_change,   // to the start of the next run
    first,
    last,
};

// The point a step leads to from `cursor_ms` among the points within
// [start_ms, end_ms], a pixel being `pixel_ms`; nothing when there is none
// that way. Without a cursor the steps start from the newest point: they go
// to it, and `earlier_change` to the start of its run. A run ends where the
// outcome changes (a folded interval with time off air being one of its own)
// or where a gap breaks the line.
std::optional<std::size_t> stepped_point(const std::vector<HistoryPoint>& points, std::int64_t start_ms,
                                         std::int64_t end_ms, std::optional<std::int64_t> cursor_ms, ChartStep step,
                                         std::int64_t pixel_ms);
