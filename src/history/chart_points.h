#pragma once

#include "history/history.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// Refreshes further apart than this were not one run of the program: the line is not joined across.
constexpr std::int64_t join_limit_ms = refresh_interval_ms * 5 / 2;

// A stretch of time from begin_ms up to end_ms, UTC ms.
struct TimeSpan
{
    std::int64_t begin_ms = 0;
    std::int64_t end_ms = 0;

    bool operator==(const TimeSpan&) const = default;
};

// The card's figure of a point, when it has one to draw (the stream on air).
std::optional<double> listeners_of(const HistoryPoint& point);
// The server's total of a point, when it has one to draw.
std::optional<double> server_total_of(const HistoryPoint& point);
// The highest card's figure a point reached.
std::optional<double> most_of(const HistoryPoint& point);
// Whether the server's total differs from the card's figure, as when it lists several sources.
bool lists_several_sources(const HistoryPoint& point);

// Whether the program ran from one point to the next, so that the line joins them.
bool joined(const HistoryPoint& earlier, const HistoryPoint& later);
std::int64_t middle_of(const HistoryPoint& point);
bool overlaps(const HistoryPoint& point, std::int64_t start_ms, std::int64_t end_ms);

// The times off air within [start_ms, end_ms], oldest first, those that touch
// made one: what the chart draws as bands and the description adds up.
std::vector<TimeSpan> off_air_spans(const std::vector<HistoryPoint>& points, std::int64_t start_ms,
                                    std::int64_t end_ms);
std::int64_t total_length(const std::vector<TimeSpan>& spans);

// The point with the highest card's figure within [start_ms, end_ms], the first of equals.
std::optional<std::size_t> peak_of(const std::vector<HistoryPoint>& points, std::int64_t start_ms, std::int64_t end_ms);

// The point that stands for `time_ms`: the nearest, when it is no further than `reach_ms`.
std::optional<std::size_t> nearest_point(const std::vector<HistoryPoint>& points, std::int64_t time_ms,
                                         std::int64_t reach_ms);
