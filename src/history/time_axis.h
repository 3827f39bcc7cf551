#pragma once

#include <QString>
#include <QTimeZone>

#include <cstdint>
#include <vector>

// A tick of the chart's time axis: its moment (UTC ms) and its label in local time.
struct TimeTick
{
    std::int64_t time_ms = 0;
    QString label;

    bool operator==(const TimeTick&) const = default;
};

// The spacing of the ticks over `length_ms` drawn `width_px` wide: the shortest
// of the usual steps (5 min to 10 days) that leaves `room_px` from one tick to
// the next, or the longest when none does.
std::int64_t tick_step_ms(std::int64_t length_ms, int width_px, double room_px);

// The ticks within [start_ms, end_ms] spaced `step_ms` in `zone`. Below a day:
// at the wall-clock times that are whole multiples of the step ("HH:mm"),
// leaving out those a clock change skips, and at each day's start, which is
// 01:00 where midnight does not exist. From a day up: at the start of each day
// whose number is a multiple of the step in days ("dd/MM"), so that the ticks
// stay where they are as the range moves. Strictly increasing, and never more
// than `max_time_ticks`.
std::vector<TimeTick> time_ticks(std::int64_t start_ms, std::int64_t end_ms, std::int64_t step_ms,
                                 const QTimeZone& zone);

constexpr std::size_t max_time_ticks = 200;
