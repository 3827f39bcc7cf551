#include "history/chart_texts.h"

#include <QDateTime>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

constexpr std::int64_t minute_ms = 60 * 1000;
// Below this share of the range with data, the chart says how much it has.
constexpr double mostly_watched = 0.9;

bool spans_days(HistoryRange range)
{
    return range == HistoryRange::week || range == HistoryRange::month;
}

QDateTime local_time(std::int64_t time_ms, const QTimeZone& zone)
{
    return QDateTime::fromMSecsSinceEpoch(time_ms, zone);
}

// "a las 14:10", or "el 01/05 a las 14:10" with the day.
QString when_text(std::int64_t time_ms, bool with_day, const QTimeZone& zone)
{
    const QDateTime time = local_time(time_ms, zone);
    const QString clock = time.toString(QStringLiteral("HH:mm"));
    return with_day ? QStringLiteral("el %1 a las %2").arg(time.toString(QStringLiteral("dd/MM")), clock)
                    : QStringLiteral("a las %1").arg(clock);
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
        return QStringLiteral("Ahora: sin transmisión.");
    const std::optional<double> listeners = listeners_of(last);
    if (!listeners)
        return QStringLiteral("Oyentes ahora: no disponible.");
    QString sentence = QStringLiteral("Oyentes ahora: ") + figure_text(*listeners);
    if (lists_several_sources(last))
        sentence += QStringLiteral(" (total del servidor: %1)").arg(figure_text(*server_total_of(last)));
    return sentence + QLatin1Char('.');
}

QString off_air_sentence(std::int64_t off_air_ms)
{
    if (off_air_ms == 0)
        return QStringLiteral("Sin cortes.");
    const std::int64_t minutes = off_air_ms / minute_ms;
    if (minutes == 0)
        return QStringLiteral("Fuera del aire: menos de 1 min.");
    if (minutes < 60)
        return QStringLiteral("Fuera del aire: %1 min.").arg(minutes);
    return QStringLiteral("Fuera del aire: %1 h %2 min.").arg(minutes / 60).arg(minutes % 60);
}

// A length of time with data, to the minute below: "40 min", "3 h 12 min", "2 d 5 h".
QString watched_length(std::int64_t length_ms)
{
    const std::int64_t minutes = length_ms / minute_ms;
    if (minutes < 1)
        return QStringLiteral("menos de 1 min");
    if (minutes < 60)
        return QStringLiteral("%1 min").arg(minutes);
    const std::int64_t hours = minutes / 60;
    if (hours < 24)
        return minutes % 60 == 0 ? QStringLiteral("%1 h").arg(hours)
                                 : QStringLiteral("%1 h %2 min").arg(hours).arg(minutes % 60);
    return hours % 24 == 0 ? QStringLiteral("%1 d").arg(hours / 24)
                           : QStringLiteral("%1 d %2 h").arg(hours / 24).arg(hours % 24);
}

QString sentence(const QString& text)
{
    return text + QLatin1Char('.');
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

QString moment_text(std::int64_t time_ms, HistoryRange range, const QTimeZone& zone)
{
    return local_time(time_ms, zone)
        .toString(spans_days(range) ? QStringLiteral("dd/MM HH:mm") : QStringLiteral("HH:mm"));
}

QString plain_line(const QString& text)
{
    QString line = text;
    for (QChar& character : line)
        if (character.category() == QChar::Other_Control || character.category() == QChar::Separator_Line
            || character.category() == QChar::Separator_Paragraph)
            character = QLatin1Char(' ');
    return line.simplified();
}

QString off_air_kind_text(Outcome outcome)
{
    if (!is_off_air(outcome))
        return {};
    const std::string_view words = outcome_words(outcome);
    return QString::fromUtf8(words.data(), static_cast<qsizetype>(words.size()));
}

QString off_air_now_text(const OffAirNow& off_air, std::int64_t now_ms, const QTimeZone& zone)
{
    QString kind = off_air_kind_text(off_air.kind);
    if (kind.isEmpty())
        return {};
    kind[0] = kind[0].toUpper();
    const QDateTime since = local_time(off_air.since_ms, zone);
    const QString clock = since.toString(QStringLiteral("HH:mm"));
    if (since.date() == local_time(now_ms, zone).date())
        return QStringLiteral("%1 desde las %2").arg(kind, clock);
    return QStringLiteral("%1 desde el %2 a las %3").arg(kind, since.toString(QStringLiteral("dd/MM")), clock);
}

QString peak_text(const HistoryPoint& peak, HistoryRange range, const QTimeZone& zone)
{
    return QStringLiteral("Máximo: %1 %2")
        .arg(figure_text(*most_of(peak)), when_text(peak.time_ms, spans_days(range), zone));
}

QString peak_label_text(const HistoryPoint& peak, HistoryRange range, const QTimeZone& zone)
{
    return figure_text(*most_of(peak)) + QStringLiteral(" · ") + moment_text(peak.time_ms, range, zone);
}

QString song_text(const HistoryPoint& point)
{
    if (point.outcome != Outcome::on_air || !point.song)
        return {};
    return plain_line(QString::fromStdString(*point.song));
}

QString watched_text(std::int64_t watched_ms, HistoryRange range)
{
    const std::int64_t length_ms = length_of(range).count();
    if (static_cast<double>(watched_ms) >= mostly_watched * static_cast<double>(length_ms))
        return {};
    return QStringLiteral("Datos de %1 de %2").arg(watched_length(watched_ms), range_mark_text(range));
}

QString history_description(const std::vector<HistoryPoint>& points, HistoryRange range, std::int64_t now_ms,
                            const std::optional<OffAirNow>& off_air, const QString& notice, const QTimeZone& zone)
{
    const std::int64_t start_ms = now_ms - length_of(range).count();
    const auto last = std::find_if(points.rbegin(), points.rend(),
                                   [&](const HistoryPoint& point) { return overlaps(point, start_ms, now_ms); });
    QStringList sentences{range_name(range)};
    if (last == points.rend()) {
        sentences << QStringLiteral("Sin datos todavía.");
    } else {
        // Off air now, the sentence says since when and how, in place of the figure now.
        sentences << (off_air ? sentence(off_air_now_text(*off_air, now_ms, zone)) : now_sentence(*last));
        if (const std::optional<std::size_t> peak = peak_of(points, start_ms, now_ms))
            sentences << sentence(peak_text(points[*peak], range, zone));
        sentences << off_air_sentence(total_length(off_air_spans(points, start_ms, now_ms)));
        const QString watched = watched_text(watched_ms(points, start_ms, now_ms), range);
        if (!watched.isEmpty())
            sentences << sentence(watched);
    }
    if (!plain_line(notice).isEmpty())
        sentences << plain_line(notice);
    return sentences.join(QLatin1Char(' '));
}

QString history_description(const std::vector<HistoryPoint>& points, HistoryRange range, std::int64_t now_ms)
{
    return history_description(points, range, now_ms, off_air_now(points, now_ms), {}, local_zone());
}

QString readout_text(const std::vector<HistoryPoint>& points, std::int64_t cursor_ms, std::int64_t reach_ms,
                     HistoryRange range, const QTimeZone& zone, ReadoutDetail detail)
{
    const std::optional<std::size_t> index = nearest_point(points, cursor_ms, reach_ms);
    if (!index)
        return moment_text(cursor_ms, range, zone) + QStringLiteral(" · sin datos");
    const HistoryPoint& nearest = points[*index];
    QString figures;
    if (const std::optional<double> listeners = listeners_of(nearest)) {
        const QString count = figure_text(*listeners);
        figures = count + (count == QStringLiteral("1") ? QStringLiteral(" oyente") : QStringLiteral(" oyentes"));
        if (lists_several_sources(nearest) && detail != ReadoutDetail::followed_only)
            figures += QStringLiteral(" (total %1)").arg(figure_text(*server_total_of(nearest)));
    } else {
        figures = is_off_air(nearest.outcome) ? off_air_kind_text(nearest.outcome) : QStringLiteral("sin datos");
    }
    QString text = moment_text(nearest.time_ms, range, zone) + QStringLiteral(" · ") + figures;
    if (const QString song = song_text(nearest); !song.isEmpty() && detail == ReadoutDetail::full)
        text += QStringLiteral(" · ") + song;
    return text;
}
