#include "history/chart_texts.h"

#include <gtest/gtest.h>

#include <string>

void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

constexpr std::int64_t second = 1000;
constexpr std::int64_t minute = 60 * second;
constexpr std::int64_t hour = 60 * minute;
// 2024-05-03 13:00 UTC, 15:00 in Madrid.
constexpr std::int64_t now = 1714741200000;

const QTimeZone madrid("Europe/Madrid");

HistoryPoint refresh(std::int64_t time_ms, Outcome outcome = Outcome::on_air, std::optional<double> listeners = 10,
                     std::optional<std::string> song = std::nullopt)
{
    HistoryPoint point;
    point.time_ms = time_ms;
    point.outcome = outcome;
    point.listeners = listeners;
    if (listeners)
        point.most = point.least = std::llround(*listeners);
    point.song = std::move(song);
    return point;
}

struct OffAirTextCase
{
    const char* name;
    OffAirNow off_air;
    QString text;
};

void PrintTo(const OffAirTextCase& row, std::ostream* out)
{
    *out << row.name;
}

class OffAirSentence : public testing::TestWithParam<OffAirTextCase>
{
};

TEST_P(OffAirSentence, NamesTheKindAndSinceWhen)
{
    EXPECT_EQ(off_air_now_text(GetParam().off_air, now, madrid), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, OffAirSentence,
    testing::Values(
        OffAirTextCase{"no_stream", {Outcome::no_stream, now - 50 * minute}, "Sin transmisión desde las 14:10"},
        OffAirTextCase{"unreachable", {Outcome::unreachable, now - 15 * second}, "Sin conexión desde las 14:59"},
        OffAirTextCase{"unreadable", {Outcome::unreadable, now - 3 * hour}, "Con error desde las 12:00"},
        OffAirTextCase{"since_another_day_names_it",
                       {Outcome::no_stream, now - 16 * hour},
                       "Sin transmisión desde el 02/05 a las 23:00"},
        OffAirTextCase{"on_air_says_nothing", {Outcome::on_air, now}, ""}),
    [](const testing::TestParamInfo<OffAirTextCase>& info) { return std::string(info.param.name); });

TEST(ChartTexts, WatchedPartSaidOnlyWhenLittleOfTheRangeHasData)
{
    struct Row
    {
        std::int64_t watched_ms;
        HistoryRange range;
        QString text;
    };
    for (const Row& row : {Row{3 * hour, HistoryRange::day, "Datos de 3 h de 24 h"},
                           Row{3 * hour + 12 * minute + 59 * second, HistoryRange::day, "Datos de 3 h 12 min de 24 h"},
                           Row{40 * minute, HistoryRange::hour, "Datos de 40 min de 1 h"},
                           Row{30 * second, HistoryRange::hour, "Datos de menos de 1 min de 1 h"},
                           Row{53 * hour, HistoryRange::week, "Datos de 2 d 5 h de 7 d"},
                           Row{48 * hour, HistoryRange::month, "Datos de 2 d de 30 d"},
                           Row{22 * hour, HistoryRange::day, ""}, Row{54 * minute, HistoryRange::hour, ""}}) {
        EXPECT_EQ(watched_text(row.watched_ms, row.range), row.text) << row.watched_ms;
    }
}

TEST(ChartTexts, ReadoutNamesTheSongPlayingThenAsOnePlainLine)
{
    const std::vector<HistoryPoint> points{
        refresh(now - 2 * minute, Outcome::on_air, 41, "Los Fabulosos Cadillacs – Matador"),
        refresh(now - 105 * second, Outcome::on_air, 42, "<b>Hola</b>\n\tmundo\r\n"),
        refresh(now - 90 * second, Outcome::no_stream, std::nullopt, "lo último que sonó"),
        refresh(now - 75 * second, Outcome::on_air, 1)};
    struct Row
    {
        std::int64_t cursor;
        ReadoutDetail detail;
        QString text;
    };
    for (const Row& row :
         {Row{now - 2 * minute, ReadoutDetail::full, "14:58 · 41 oyentes · Los Fabulosos Cadillacs – Matador"},
          Row{now - 2 * minute, ReadoutDetail::without_song, "14:58 · 41 oyentes"},
          Row{now - 105 * second, ReadoutDetail::full, "14:58 · 42 oyentes · <b>Hola</b> mundo"},
          Row{now - 90 * second, ReadoutDetail::full, "14:58 · sin transmisión"},
          Row{now - 75 * second, ReadoutDetail::full, "14:58 · 1 oyente"},
          Row{now - 10 * second, ReadoutDetail::full, "14:59 · sin datos"}}) {
        EXPECT_EQ(readout_text(points, row.cursor, 30 * second, HistoryRange::hour, madrid, row.detail), row.text);
    }
}

TEST(ChartTexts, DescriptionSaysOffAirAsTheStripAndEndsWithTheNotice)
{
    std::vector<HistoryPoint> points;
    for (std::int64_t time_ms = now - 30 * minute; time_ms < now - 5 * minute; time_ms += 15 * second)
        points.push_back(refresh(time_ms, Outcome::on_air, 20));
    for (std::int64_t time_ms = now - 5 * minute; time_ms <= now; time_ms += 15 * second)
        points.push_back(refresh(time_ms, Outcome::unreachable, std::nullopt));
    const QString notice =
        "El historial estaba dañado y se reparó; el archivo dañado está en /home/ana/historial.sqlite3.dañado-1";
    EXPECT_EQ(history_description(points, HistoryRange::hour, now, off_air_now(points, now), notice, madrid),
              "Última hora. Sin conexión desde las 14:55. Máximo: 20 a las 14:30. "
              "Fuera del aire: 5 min. Datos de 30 min de 1 h. "
                  + notice);
    EXPECT_EQ(history_description({}, HistoryRange::day, now, std::nullopt, notice, madrid),
              "Últimas 24 horas. Sin datos todavía. " + notice);
    // A folded range's points say nothing of now: the window tells.
    EXPECT_EQ(
        history_description(points, HistoryRange::hour, now, OffAirNow{Outcome::no_stream, now - hour}, {}, madrid),
        "Última hora. Sin transmisión desde las 14:00. Máximo: 20 a las 14:30. "
        "Fuera del aire: 5 min. Datos de 30 min de 1 h.");
}

} // namespace
