#include "history/history.h"

#include <QRegularExpression>

std::chrono::milliseconds length_of(HistoryRange range)
{
    using namespace std::chrono_literals;
    switch (range) {
    case HistoryRange::hour:
        return 1h;
    case HistoryRange::day:
        return 24h;
    case HistoryRange::week:
        return 7 * 24h;
    case HistoryRange::month:
        return 30 * 24h;
    }
    return 24h;
}

Refresh refresh_of(const Reading& reading, std::int64_t time_ms)
{
    Refresh refresh;
    refresh.time_ms = time_ms;
    refresh.outcome = reading.on_air ? Outcome::on_air : Outcome::no_stream;
    refresh.listeners = reading.listeners;
    refresh.unique = reading.unique;
    refresh.sources = reading.sources;
    refresh.song = reading.song;
    refresh.server_peak = reading.server_peak;
    refresh.stream_start = reading.stream_start;
    return refresh;
}

std::int64_t now_ms()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

QTimeZone local_zone()
{
#ifdef Q_OS_WIN
    const QByteArray named = qgetenv("TZ");
    if (!named.isEmpty() && QTimeZone::isTimeZoneIdAvailable(named))
        return QTimeZone(named);
    // POSIX's "name and hours behind UTC", without summer time.
    static const QRegularExpression fixed_offset(QStringLiteral("^[A-Za-z]{3,}([+-]?[0-9]{1,2})$"));
    const QRegularExpressionMatch offset = fixed_offset.match(QString::fromLatin1(named));
    if (offset.hasMatch())
        return QTimeZone(-offset.captured(1).toInt() * 3600);
#endif
    return QTimeZone::systemTimeZone();
}

std::string_view outcome_words(Outcome outcome)
{
    switch (outcome) {
    case Outcome::on_air:
        return "en el aire";
    case Outcome::no_stream:
        return "sin transmisión";
    case Outcome::unreachable:
        return "sin conexión";
    case Outcome::unreadable:
        return "con error";
    }
    return {};
}
