#include "history/csv.h"
#include "spreadsheet_cells.h"

#include <QDateTime>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>

namespace {

// 2027-01-03 12:00:00 UTC.
constexpr std::int64_t noon_ms = 1798977600000;
constexpr std::int64_t minute = 60 * 1000;

HistoryPoint point(std::int64_t time_ms, Outcome outcome, std::optional<double> listeners,
                   std::vector<SourceListeners> sources = {})
{
    HistoryPoint made;
    made.time_ms = time_ms;
    made.outcome = outcome;
    made.listeners = listeners;
    made.sources = std::move(sources);
    return made;
}

std::int64_t ms_at(const char* zone, QDate day, QTime time)
{
    return QDateTime(day, time, QTimeZone(zone)).toMSecsSinceEpoch();
}

// The cells of a CSV file as a spreadsheet reads them; anything else fails the test.
Cells read_csv(const std::string& csv)
{
    const std::optional<Cells> cells = spreadsheet_cells(csv);
    EXPECT_TRUE(cells.has_value()) << "not a CSV file a spreadsheet reads as meant";
    return cells.value_or(Cells{});
}

void use_time_zone(const char* rule)
{
    qputenv("TZ", rule);
#ifdef _WIN32
    _tzset();
#else
    tzset();
#endif
}

TEST(HistoryCsv, WritesLocalTimesOutcomesFiguresAndAColumnPerMount)
{
    // Central European time, an hour ahead of UTC in January, given by its rule (no time zone files needed).
    use_time_zone("Europe/Madrid");
    HistoryPoint two_mounts = point(noon_ms, Outcome::on_air, 30, {{"/live.mp3", 30}, {"/live;\"aac\"", 20}});
    two_mounts.total = 50;
    HistoryPoint shoutcast = point(noon_ms + 15000, Outcome::on_air, 7);
    shoutcast.unique = 5;
    HistoryPoint folded = point(noon_ms + 300000, Outcome::no_stream, 12.345);
    folded.span_ms = 300000;
    const std::string expected = "\xEF\xBB\xBF"
                                 "hora;desfase;resultado;oyentes actuales;oyentes únicos;total del servidor;"
                                 "/live.mp3;\"/live;\"\"aac\"\"\"\r\n"
                                 "2027-01-03 13:00:00;+01:00;en el aire;30;;50;30;20\r\n"
                                 "2027-01-03 13:00:15;+01:00;en el aire;7;5;;;\r\n"
                                 "2027-01-03 13:00:30;+01:00;sin conexión;;;;;\r\n"
                                 "2027-01-03 13:00:45;+01:00;con error;;;;;\r\n"
                                 "2027-01-03 13:05:00;+01:00;sin transmisión;12,35;;;;\r\n";
    EXPECT_EQ(history_csv({two_mounts, shoutcast, point(noon_ms + 30000, Outcome::unreachable, std::nullopt),
                           point(noon_ms + 45000, Outcome::unreadable, std::nullopt), folded}),
              expected);
    EXPECT_EQ(history_csv({}),
              "\xEF\xBB\xBFhora;desfase;resultado;oyentes actuales;oyentes únicos;total del servidor\r\n");
}

TEST(HistoryCsv, CellsAreQuotedAsNeededAndNeverStartAFormula)
{
    const struct
    {
        const char* name;
        std::string text;
        std::string cell;
    } cases[] = {
        {"plain text stays", "/radio.mp3", "/radio.mp3"},
        {"accents stay", "Canción de la mañana", "Canción de la mañana"},
        {"empty stays empty", "", ""},
        {"a separator is quoted", "a;b", "\"a;b\""},
        {"a comma is not a separator", "a,b", "a,b"},
        {"quotes are doubled", "say \"hi\"", "\"say \"\"hi\"\"\""},
        {"a line feed is quoted", "one\ntwo", "\"one\ntwo\""},
        {"a carriage return is quoted", "one\rtwo", "\"one\rtwo\""},
        {"an equals sign gets an apostrophe", "=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
        {"a plus sign gets an apostrophe", "+34 600", "'+34 600"},
        {"a minus sign gets an apostrophe", "-5", "'-5"},
        {"an at sign gets an apostrophe", "@SUM(A1)", "'@SUM(A1)"},
        {"a leading tab gets an apostrophe", "\t=1", "'\t=1"},
        {"a leading carriage return gets an apostrophe inside the quotes", "\r=1", "\"'\r=1\""},
        {"a sign inside the text stays", "a=b-c", "a=b-c"},
        {"a formula with a separator is quoted around the apostrophe", "=1;2", "\"'=1;2\""},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(csv_cell(each.text), each.cell);
    }
}

TEST(HistoryCsv, NumbersHaveADecimalCommaAndTimesTheirOffsetApart)
{
    const struct
    {
        const char* name;
        std::optional<double> value;
        std::string cell;
    } numbers[] = {
        {"a whole number has no decimals", 30, "30"},
        {"a mean has two decimals", 12.345, "12,35"},
        {"a half keeps its zero", 0.5, "0,50"},
        {"none is an empty cell", std::nullopt, ""},
        {"not a number is an empty cell", std::nan(""), ""},
        {"a large whole number stays whole", 1e12, "1000000000000"},
    };
    for (const auto& each : numbers) {
        SCOPED_TRACE(each.name);
        CsvWriter csv;
        csv.number(each.value).end_line();
        EXPECT_EQ(csv.take(), "\xEF\xBB\xBF" + each.cell + "\r\n");
    }

    const struct
    {
        const char* zone;
        QDate day;
        QTime time;
        std::string cells;
    } times[] = {
        {"Europe/Madrid", {2027, 1, 3}, {13, 0, 0}, "2027-01-03 13:00:00;+01:00"},
        {"Europe/Madrid", {2026, 7, 1}, {23, 59, 59}, "2026-07-01 23:59:59;+02:00"},
        {"UTC", {2027, 1, 3}, {0, 0, 0}, "2027-01-03 00:00:00;+00:00"},
        {"Asia/Kolkata", {2027, 1, 3}, {0, 15, 0}, "2027-01-03 00:15:00;+05:30"},
        {"America/Santiago", {2027, 1, 3}, {9, 0, 5}, "2027-01-03 09:00:05;-03:00"},
        {"Australia/Lord_Howe", {2027, 1, 3}, {9, 0, 0}, "2027-01-03 09:00:00;+11:00"},
        {"Australia/Lord_Howe", {2027, 7, 3}, {9, 0, 0}, "2027-07-03 09:00:00;+10:30"},
    };
    for (const auto& each : times) {
        SCOPED_TRACE(std::string(each.zone) + " " + each.cells);
        if (!QTimeZone(each.zone).isValid()) { // Qt for Windows names India's zone by its older name only
            testing::Test::RecordProperty("zone_unknown_here", each.zone);
            continue;
        }
        LocalClock clock{QTimeZone(each.zone)};
        CsvWriter csv;
        csv.local_time(ms_at(each.zone, each.day, each.time), clock).end_line();
        EXPECT_EQ(csv.take(), "\xEF\xBB\xBF" + each.cells + "\r\n");
    }
    // A clock gone wrong past any year a spreadsheet reads leaves the time's cells empty.
    for (const std::int64_t wrong : {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min(),
                                     std::int64_t{253402300799999}}) {
        LocalClock clock{QTimeZone("Europe/Madrid")};
        CsvWriter csv;
        csv.local_time(wrong, clock).text("x").end_line();
        EXPECT_EQ(csv.take(), "\xEF\xBB\xBF;;x\r\n") << wrong;
    }
}

// The clock asks the zone once an hour: around every change of offset, each
// time written must still be the zone's own, and the hour repeated in autumn
// is told apart by its offset.
TEST(HistoryCsv, LocalTimesMatchTheZoneAcrossItsChanges)
{
    const struct
    {
        const char* zone;
        QDate day;
    } changes[] = {
        {"Europe/Madrid", {2026, 3, 29}}, {"Europe/Madrid", {2026, 10, 25}},     {"America/Santiago", {2024, 9, 8}},
        {"Africa/Cairo", {2024, 4, 26}},  {"Australia/Lord_Howe", {2026, 4, 5}}, {"Asia/Kolkata", {2027, 1, 3}},
    };
    for (const auto& each : changes) {
        SCOPED_TRACE(each.zone);
        const QTimeZone zone(each.zone);
        if (!zone.isValid()) {
            testing::Test::RecordProperty("zone_unknown_here", each.zone);
            continue;
        }
        LocalClock clock(zone);
        const std::int64_t from = QDateTime(each.day.addDays(-1), QTime(20, 0), zone).toMSecsSinceEpoch();
        for (std::int64_t time = from; time < from + 12 * 60 * minute; time += 15000 + 7) {
            const QDateTime shown = QDateTime::fromMSecsSinceEpoch(time, zone);
            ASSERT_EQ(clock.offset_s(time), shown.offsetFromUtc()) << time;
            ASSERT_EQ(clock.wall_ms(time) / 1000, (shown.date().toJulianDay() - QDate(1970, 1, 1).toJulianDay()) * 86400
                                                      + shown.time().msecsSinceStartOfDay() / 1000)
                << time;
        }
    }
    // 00:30 and 01:30 UTC on the last Sunday of October are both 02:30 in Madrid.
    const std::int64_t first_half_past_two = QDateTime(QDate(2026, 10, 25), QTime(0, 30), Qt::UTC).toMSecsSinceEpoch();
    const std::string repeated = history_csv(
        {point(first_half_past_two, Outcome::on_air, 1), point(first_half_past_two + 60 * minute, Outcome::on_air, 2)},
        QTimeZone("Europe/Madrid"));
    EXPECT_NE(
        repeated.find("2026-10-25 02:30:00;+02:00;en el aire;1;;\r\n2026-10-25 02:30:00;+01:00;en el aire;2;;\r\n"),
        std::string::npos);
}

TEST(HistoryCsv, AThousandMountsReadBackWholeEachInItsColumn)
{
    constexpr int mounts = 1000;
    std::vector<HistoryPoint> points;
    for (int refresh = 0; refresh < 4; ++refresh) {
        std::vector<SourceListeners> sources;
        // Each refresh lists the mounts in another order, and the last leaves out every third.
        for (int each = 0; each < mounts; ++each) {
            const int mount = (each * 7 + refresh * 13) % mounts;
            if (refresh == 3 && mount % 3 == 0)
                continue;
            // Names a spreadsheet would take for a formula or split, among them.
            const std::string name = mount == 0   ? "=cmd|' /C calc'!A0"
                                     : mount == 1 ? "/a;b\r\n\"c\""
                                                  : "/m" + std::to_string(mount);
            sources.push_back({name, mount * 10 + refresh});
        }
        points.push_back(point(noon_ms + refresh * 15000, Outcome::on_air, 1, std::move(sources)));
    }
    const Cells cells = read_csv(history_csv(points, QTimeZone("UTC")));
    ASSERT_EQ(cells.size(), points.size() + 1);
    ASSERT_EQ(cells[0].size(), 6u + mounts);
    EXPECT_EQ(cells[0][6], "'=cmd|' /C calc'!A0");
    EXPECT_NE(std::find(cells[0].begin(), cells[0].end(), "/a;b\r\n\"c\""), cells[0].end());
    for (std::size_t row = 0; row < points.size(); ++row) {
        SCOPED_TRACE(row);
        ASSERT_EQ(cells[row + 1].size(), cells[0].size());
        EXPECT_EQ(cells[row + 1][0], "2027-01-03 12:00:" + std::string(row == 0 ? "00" : std::to_string(row * 15)));
        int listed = 0;
        for (const SourceListeners& source : points[row].sources) {
            // The first refresh's order gives the columns.
            const auto column = std::find_if(points[0].sources.begin(), points[0].sources.end(),
                                             [&](const SourceListeners& first) { return first.mount == source.mount; })
                                - points[0].sources.begin();
            ASSERT_EQ(cells[row + 1][6 + static_cast<std::size_t>(column)], std::to_string(source.listeners));
            ++listed;
        }
        EXPECT_EQ(std::count(cells[row + 1].begin() + 6, cells[row + 1].end(), std::string()), mounts - listed);
    }
}

// A report of two days in Madrid, the second with an outage and a peak the
// server counted between refreshes.
Report two_day_report()
{
    const QTimeZone madrid("Europe/Madrid");
    Report report;
    report.period = {{2027, 1, 4}, {2027, 1, 5}};
    const std::int64_t monday = QDate(2027, 1, 4).startOfDay(madrid).toMSecsSinceEpoch();
    const std::int64_t tuesday = QDate(2027, 1, 5).startOfDay(madrid).toMSecsSinceEpoch();
    constexpr std::int64_t day = 24 * 60 * minute;
    const Figures first{Peak{42, monday + 13 * 60 * minute + 15000, false, "Artista; \"Canción\""}, 12.5 * day, day, 0,
                        0};
    const Figures second{Peak{50, tuesday + 20 * 60 * minute, true, std::nullopt}, 10 * 60.0 * minute, 60 * minute,
                         20 * minute, day - 80 * minute};
    report.days = {{{2027, 1, 4}, monday, tuesday, first}, {{2027, 1, 5}, tuesday, tuesday + day, second}};
    report.total = {second.peak, first.listener_ms + second.listener_ms, first.on_air_ms + second.on_air_ms,
                    second.off_air_ms, first.unwatched_ms + second.unwatched_ms};
    report.dayparts = {{Daypart::night, false, 2.5, 12, 36e5 * 3}, {Daypart::evening, true, std::nullopt, 0, 0}};
    return report;
}

TEST(ReportCsv, DaysWithTheirTotalReadBackAsNumbersAndLocalTimes)
{
    const Cells cells = read_csv(report_days_csv(two_day_report(), QTimeZone("Europe/Madrid")));
    const Cells expected{
        {"Día", "Pico", "Hora del pico", "desfase", "Pico entre actualizaciones", "Sonando en el pico",
         "Media de oyentes", "Horas de escucha", "Sin transmisión (min)", "Disponibilidad (%)", "Sin datos (min)"},
        {"2027-01-04", "42", "2027-01-04 13:00:15", "+01:00", "no", "Artista; \"Canción\"", "12,50", "300", "0", "100",
         "0"},
        {"2027-01-05", "50", "2027-01-05 20:00:00", "+01:00", "sí", "", "10", "10", "20", "75", "1360"},
        {"Total", "50", "2027-01-05 20:00:00", "+01:00", "sí", "", "12,40", "310", "20", "98,68", "1360"},
    };
    EXPECT_EQ(cells, expected);
}

TEST(ReportCsv, DaypartsAndSongsReadBackWhole)
{
    const Cells parts = read_csv(report_dayparts_csv(two_day_report()));
    const Cells expected_parts{{"Días", "Franja", "≈ Media por cuarto de hora", "Horas de escucha"},
                               {"Laborables", "00–06", "2,50", "3"},
                               {"Fin de semana", "19–24", "", "0"}};
    EXPECT_EQ(parts, expected_parts);

    const QTimeZone madrid("Europe/Madrid");
    const std::int64_t start = QDateTime(QDate(2027, 1, 4), QTime(23, 58), madrid).toMSecsSinceEpoch();
    const std::vector<SongRow> songs{
        {start, "-Intro-", 225000, true, 10, 14, 6, 2, 10.5 * 225000},
        {start + 225000, "=Sin refrescos", 60000, false, 0, 0, 0, 0, 0},
    };
    const Cells cells = read_csv(report_songs_csv(songs, madrid));
    const Cells expected{{"Inicio", "desfase", "Canción", "Duración (s)", "Oyentes al empezar", "Oyentes al terminar",
                          "Entradas (al menos)", "Salidas (al menos)", "Media de oyentes", "Minutos de escucha"},
                         {"2027-01-04 23:58:00", "+01:00", "'-Intro-", "225", "10", "14", "6", "2", "10,50", "39,38"},
                         {"2027-01-05 00:01:45", "+01:00", "'=Sin refrescos", "60", "", "", "", "", "", ""}};
    EXPECT_EQ(cells, expected);
}

} // namespace
