#include "history/time_axis.h"

#include "history/history.h"

#include <QDateTime>

#include <algorithm>
#include <array>
#include <chrono>

namespace {

using namespace std::chrono_literals;

// The ranges the chart shows span 30 days at most; a few more are allowed.
constexpr qint64 max_days = 400;
// More than any clock change moves a day's clock.
constexpr std::int64_t largest_clock_change_ms = std::chrono::milliseconds(3h).count();

constexpr std::array tick_steps_ms{std::chrono::milliseconds(5min).count(),
                                   std::chrono::milliseconds(10min).count(),
                                   std::chrono::milliseconds(15min).count(),
                                   std::chrono::milliseconds(30min).count(),
                                   std::chrono::milliseconds(1h).count(),
                                   std::chrono::milliseconds(2h).count(),
                                   std::chrono::milliseconds(3h).count(),
                                   std::chrono::milliseconds(6h).count(),
                                   std::chrono::milliseconds(12h).count(),
                                   day_ms,
                                   2 * day_ms,
                                   5 * day_ms,
                                   10 * day_ms};

// Keeps the ticks in range and in order: a clock turned back may give a time
// that is not after the last one.
class Ticks
{
public:
    Ticks(std::int64_t start_ms, std::int64_t end_ms, QString format)
        : start_ms(start_ms), end_ms(end_ms), format(std::move(format))
    {
    }

    void add(const QDateTime& moment)
    {
        if (!moment.isValid() || full())
            return;
        const std::int64_t time_ms = moment.toMSecsSinceEpoch();
        past_end = time_ms > end_ms;
        if (time_ms < start_ms || past_end || (!ticks.empty() && time_ms <= ticks.back().time_ms))
            return;
        ticks.push_back({time_ms, moment.toString(format)});
    }

    // Whether no more ticks are wanted: enough of them, or one past the range's end.
    bool full() const { return past_end || ticks.size() >= max_time_ticks; }
    std::vector<TimeTick> take() { return std::move(ticks); }

private:
    std::int64_t start_ms;
    std::int64_t end_ms;
    QString format;
    std::vector<TimeTick> ticks;
    bool past_end = false;
};

// The moment a day's clock shows `wall_ms` after midnight, when it ever does.
QDateTime wall_clock(QDate day, std::int64_t wall_ms, const QTimeZone& zone)
{
    if (wall_ms == 0)
        return day.startOfDay(zone);
    const QTime time = QTime::fromMSecsSinceStartOfDay(static_cast<int>(wall_ms));
    const QDateTime moment(day, time, zone);
    // Inside a clock change's gap Qt gives an invalid time, or another time of the day.
    return moment.isValid() && moment.date() == day && moment.time() == time ? moment : QDateTime();
}

} // namespace

std::int64_t tick_step_ms(std::int64_t length_ms, int width_px, double room_px)
{
    const auto step = std::find_if(tick_steps_ms.begin(), tick_steps_ms.end(), [&](std::int64_t step_ms) {
        return length_ms > 0 && static_cast<double>(step_ms) / static_cast<double>(length_ms) * width_px >= room_px;
    });
    return step == tick_steps_ms.end() ? tick_steps_ms.back() : *step;
}

std::vector<TimeTick> time_ticks(std::int64_t start_ms, std::int64_t end_ms, std::int64_t step_ms,
                                 const QTimeZone& zone)
{
    if (end_ms < start_ms || step_ms <= 0 || !zone.isValid())
        return {};
    const bool by_days = step_ms >= day_ms;
    Ticks ticks(start_ms, end_ms, by_days ? QStringLiteral("dd/MM") : QStringLiteral("HH:mm"));
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(start_ms, zone);
    const QDate first = start.date();
    const qint64 days = std::min(first.daysTo(QDateTime::fromMSecsSinceEpoch(end_ms, zone).date()), max_days);
    // The first day's clock before the range's start, less what a clock change could move, needs no look.
    const std::int64_t before_start_ms = start.time().msecsSinceStartOfDay() - largest_clock_change_ms;
    const std::int64_t first_wall_ms = std::max<std::int64_t>(0, before_start_ms / step_ms * step_ms);
    for (qint64 offset = 0; offset <= days && !ticks.full(); ++offset) {
        const QDate day = first.addDays(offset);
        if (by_days) {
            if (day.toJulianDay() % (step_ms / day_ms) == 0)
                ticks.add(day.startOfDay(zone));
            continue;
        }
        for (std::int64_t wall_ms = offset == 0 ? first_wall_ms : 0; wall_ms < day_ms && !ticks.full();
             wall_ms += step_ms)
            ticks.add(wall_clock(day, wall_ms, zone));
    }
    return ticks.take();
}
