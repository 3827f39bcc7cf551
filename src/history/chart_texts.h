#pragma once

#include "history/chart_points.h"
#include "history/history.h"

#include <QString>
#include <QTimeZone>

#include <cstdint>
#include <optional>
#include <vector>

// The text of a range's mark in the chart: "1 h", "24 h", "7 d", "30 d".
QString range_mark_text(HistoryRange range);

// What a screen reader says of the chart over the range that ends at
// `now_ms`: the range, the figure now (and the server's total when it lists
// several sources), since when the stream is off air when it is, the range's
// peak with its local time, the time off air, how much of the range has data
// when little of it has, and the notice the window gives, if any.
QString history_description(const std::vector<HistoryPoint>& points, HistoryRange range, std::int64_t now_ms,
                            const std::optional<OffAirNow>& off_air, const QString& notice, const QTimeZone& zone);
// The same in the system's zone, off air now as the points say, without a notice.
QString history_description(const std::vector<HistoryPoint>& points, HistoryRange range, std::int64_t now_ms);

// A figure as the chart writes it: a whole number.
QString figure_text(double figure);
// A moment as the chart names it: the local time, and the day too over ranges of several days.
QString moment_text(std::int64_t time_ms, HistoryRange range, const QTimeZone& zone);
// A text from the server as one line of plain text: controls and line breaks become spaces.
QString plain_line(const QString& text);
// How an outcome off air is named in a sentence: "sin transmisión", "sin conexión", "con error"; empty on air.
QString off_air_kind_text(Outcome outcome);

// "Sin transmisión desde las 14:10" (or "Sin conexión", "Con error"), with
// the day when the run began on another day than `now_ms`'s.
QString off_air_now_text(const OffAirNow& off_air, std::int64_t now_ms, const QTimeZone& zone);
// "Máximo: 57 a las 14:10", with the day over ranges of several days.
QString peak_text(const HistoryPoint& peak, HistoryRange range, const QTimeZone& zone);
// The label beside the peak's mark: "57 · 14:10".
QString peak_label_text(const HistoryPoint& peak, HistoryRange range, const QTimeZone& zone);
// The song a point's refresh found playing, as one line; empty when none or off air.
QString song_text(const HistoryPoint& point);
// "Datos de 3 h de 24 h" when less than nine tenths of the range has data; empty otherwise.
QString watched_text(std::int64_t watched_ms, HistoryRange range);

// How much a readout says, for the room it has.
enum class ReadoutDetail {
    full,          // "14:55 · 42 oyentes (total 50) · Song"
    without_song,  // "14:55 · 42 oyentes (total 50)"
    followed_only, // "14:55 · 42 oyentes"
};

// What the chart says of `cursor_ms`: the time and figures of the point that
// stands for it, within `reach_ms`, with the song then playing, or that
// there are no data.
QString readout_text(const std::vector<HistoryPoint>& points, std::int64_t cursor_ms, std::int64_t reach_ms,
                     HistoryRange range, const QTimeZone& zone, ReadoutDetail detail = ReadoutDetail::full);
