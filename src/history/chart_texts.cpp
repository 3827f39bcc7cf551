#include "history/chart_texts.h"

#include "history/chart_points.h"

#include <QDateTime>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

bool spans_days(HistoryRange range)
{
    return range == HistoryRange::week || range == HistoryRange::month;
}

QDateTime local_time(std::int64_t time_ms)
{
    return QDateTime::fromMSecsSinceEpoch(time_ms).toLocalTime();
}

QString range_name(HistoryRange range)
{
    switch (range) {
    case HistoryRange::hour:
        return QStringLiteral("Última hora.");
    case HistoryRange::day:
        return QStringLiteral("Últimas 24 horas.");
    case HistoryRange::week:
        return QStringLiteral("Últimos 7 días.");
    case HistoryRange::month:
        return QStringLiteral("Últimos 30 días.");
    }
    return {};
}

QString now_sentence(const HistoryPoint& last)
{
    if (is_off_air(last.outcome))
        return QStringLiteral("Ahora: sin emisión.");
    const std::optional<double> listeners = listeners_of(last);
    if (!listeners)
        return QStringLiteral("Oyentes ahora: no disponible.");
    QString sentence = QStringLiteral("Oyentes ahora: ") + figure_text(*listeners);
    if (lists_several_sources(last))
        sentence += QStringLiteral(" (total del servidor: %1)").arg(figure_text(*server_total_of(last)));
    return sentence + QLatin1Char('.');
}

QString peak_sentence(const HistoryPoint& peak, HistoryRange range)
{
    const QDateTime time = local_time(peak.time_ms);
    const QString clock = time.toString(QStringLiteral("HH:mm"));
    const QString when = spans_days(range)
                             ? QStringLiteral("el %1 a las %2").arg(time.toString(QStringLiteral("dd/MM")), clock)
                             : QStringLiteral("a las %1").arg(clock);
    return QStringLiteral("Máximo: %1 %2.").arg(figure_text(*most_of(peak)), when);
}

QString off_air_sentence(std::int64_t off_air_ms)
{
    if (off_air_ms == 0)
        return QStringLiteral("Sin cortes de emisión.");
    const std::int64_t minutes = off_air_ms / 60000;
    if (minutes == 0)
        return QStringLiteral("Sin emisión: menos de 1 min.");
    if (minutes < 60)
        return QStringLiteral("Sin emisión: %1 min.").arg(minutes);
    return QStringLiteral("Sin emisión: %1 h %2 min.").arg(minutes / 60).arg(minutes % 60);
}

} // namespace

QString range_mark_text(HistoryRange range)
{
    switch (range) {
    case HistoryRange::hour:
        return QStringLiteral("1 h");
    case HistoryRange::day:
        return QStringLiteral("24 h");
    case HistoryRange::week:
        return QStringLiteral("7 d");
    case HistoryRange::month:
        return QStringLiteral("30 d");
    }
    return {};
}

QString figure_text(double figure)
{
    return QString::number(std::llround(figure));
}

QString moment_text(std::int64_t time_ms, HistoryRange range)
{
    return local_time(time_ms).toString(spans_days(range) ? QStringLiteral("dd/MM HH:mm") : QStringLiteral("HH:mm"));
}

QString history_description(const std::vector<HistoryPoint>& points, HistoryRange range, std::int64_t now_ms)
{
    const std::int64_t start_ms = now_ms - length_of(range).count();
    const auto last = std::find_if(points.rbegin(), points.rend(),
                                   [&](const HistoryPoint& point) { return overlaps(point, start_ms, now_ms); });
    if (last == points.rend())
        return range_name(range) + QStringLiteral(" Sin datos todavía.");
    QStringList sentences{range_name(range), now_sentence(*last)};
    if (const std::optional<std::size_t> peak = peak_of(points, start_ms, now_ms))
        sentences << peak_sentence(points[*peak], range);
    sentences << off_air_sentence(total_length(off_air_spans(points, start_ms, now_ms)));
    return sentences.join(QLatin1Char(' '));
}

QString readout_text(const std::vector<HistoryPoint>& points, std::int64_t cursor_ms, std::int64_t reach_ms,
                     HistoryRange range)
{
    const std::optional<std::size_t> index = nearest_point(points, cursor_ms, reach_ms);
    if (!index)
        return moment_text(cursor_ms, range) + QStringLiteral(" · sin datos");
    const HistoryPoint& nearest = points[*index];
    QString figures;
    if (const std::optional<double> listeners = listeners_of(nearest)) {
        const QString count = figure_text(*listeners);
        figures = count + (count == QStringLiteral("1") ? QStringLiteral(" oyente") : QStringLiteral(" oyentes"));
        if (lists_several_sources(nearest))
            figures += QStringLiteral(" (total %1)").arg(figure_text(*server_total_of(nearest)));
    } else {
        figures = is_off_air(nearest.outcome) ? QStringLiteral("sin emisión") : QStringLiteral("sin datos");
    }
    return moment_text(nearest.time_ms, range) + QStringLiteral(" · ") + figures;
}
