#include "history/csv.h"

#include <QtGlobal>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

// 2027-01-03 12:00:00 UTC.
constexpr std::int64_t noon_ms = 1798977600000;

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

TEST(HistoryCsv, WritesLocalTimesOutcomesFiguresAndAColumnPerMount)
{
    // Central European time, an hour ahead of UTC in January, given by its rule (no time zone files needed).
    qputenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
#ifdef _WIN32
    _tzset();
#else
    tzset();
#endif
    HistoryPoint two_mounts = point(noon_ms, Outcome::on_air, 30, {{"/live.mp3", 30}, {"/live,\"aac\"", 20}});
    two_mounts.total = 50;
    HistoryPoint shoutcast = point(noon_ms + 15000, Outcome::on_air, 7);
    shoutcast.unique = 5;
    HistoryPoint folded = point(noon_ms + 300000, Outcome::no_stream, 12.345);
    folded.span_ms = 300000;
    const std::string expected = "\xEF\xBB\xBF"
                                 "hora,resultado,oyentes actuales,oyentes únicos,total del servidor,"
                                 "/live.mp3,\"/live,\"\"aac\"\"\"\r\n"
                                 "2027-01-03T13:00:00+01:00,en el aire,30,,50,30,20\r\n"
                                 "2027-01-03T13:00:15+01:00,en el aire,7,5,,,\r\n"
                                 "2027-01-03T13:00:30+01:00,sin conexión,,,,,\r\n"
                                 "2027-01-03T13:00:45+01:00,respuesta ilegible,,,,,\r\n"
                                 "2027-01-03T13:05:00+01:00,sin señal,12.35,,,,\r\n";
    EXPECT_EQ(history_csv({two_mounts, shoutcast, point(noon_ms + 30000, Outcome::unreachable, std::nullopt),
                           point(noon_ms + 45000, Outcome::unreadable, std::nullopt), folded}),
              expected);
    EXPECT_EQ(history_csv({}), "\xEF\xBB\xBFhora,resultado,oyentes actuales,oyentes únicos,total del servidor\r\n");
}

} // namespace
