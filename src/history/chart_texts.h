#pragma once

#include "history/history.h"

#include <QString>

#include <cstdint>
#include <vector>

// The text of a range's mark in the chart: "1 h", "24 h", "7 d", "30 d".
QString range_mark_text(HistoryRange range);

// What a screen reader says of the chart: the range, the figure now (and the
// server's total when it lists several sources), the range's peak with its
// local time, and the time off air over the range that ends at `now_ms`.
QString history_description(const std::vector<HistoryPoint>& points, HistoryRange range, std::int64_t now_ms);

// A figure as the chart writes it: a whole number.
QString figure_text(double figure);
// A moment as the chart names it: the local time, and the day too over ranges of several days.
QString moment_text(std::int64_t time_ms, HistoryRange range);

// What the chart says of `cursor_ms`: its time and the figures of the point
// that stands for it, within `reach_ms`, or that there are no data.
QString readout_text(const std::vector<HistoryPoint>& points, std::int64_t cursor_ms, std::int64_t reach_ms,
                     HistoryRange range);
