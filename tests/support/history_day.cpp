// Records a fixture day into a listener history file, for pictures and
// checks: a refresh every 15 s over the 24 hours before now on two mounts,
// an evening peak, a quiet night, and four minutes off air at 14:10 UTC.
//   history_day FILE TYPE HOST PORT
#include "history/store.h"

#include <cmath>
#include <cstdio>
#include <exception>

int main(int argc, char* argv[])
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: history_day FILE TYPE HOST PORT\n");
        return 2;
    }
    constexpr std::int64_t interval_ms = 15000;
    constexpr double pi = 3.14159265358979;
    const ServerKey server{argv[2], argv[3], argv[4]};
    HistoryStore store(QString::fromLocal8Bit(argv[1]));
    const std::int64_t end = now_ms() - 30000; // the program's own first refresh comes after
    try {
        for (std::int64_t time = end - day_ms; time < end; time += interval_ms) {
            const double hour = static_cast<double>(time % day_ms) / (60 * 60 * 1000);
            const auto listeners = static_cast<std::int64_t>(
                std::lround(30 + 25 * std::sin((hour - 14) * pi / 12) + 3 * std::sin(hour * 2.3)));
            const bool off_air = hour >= 14 + 10.0 / 60 && hour < 14 + 14.0 / 60;
            Refresh refresh;
            refresh.time_ms = time;
            refresh.outcome = off_air ? Outcome::unreachable : Outcome::on_air;
            if (!off_air) {
                refresh.listeners = listeners;
                refresh.sources = {{"/live.mp3", listeners}, {"/live.aac", listeners / 3}};
            }
            store.record(server, refresh);
        }
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "history_day: %s\n", failure.what());
        return 1;
    }
    return 0;
}
