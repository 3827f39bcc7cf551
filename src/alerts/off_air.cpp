#include "alerts/off_air.h"

#include <QDateTime>

#include <algorithm>
#include <tuple>

namespace {

QString clock_time(std::int64_t time_ms, const QTimeZone& zone)
{
    return QDateTime::fromMSecsSinceEpoch(time_ms, zone).toString(QStringLiteral("HH:mm"));
}

QString off_air_body(const Announcement& announcement, const QTimeZone& zone)
{
    const QString server = server_name(announcement.server);
    const QString since = clock_time(announcement.off_air_since_ms, zone);
    switch (announcement.found) {
    case Outcome::no_stream:
        return QStringLiteral("%1 responde, pero sin transmisión desde las %2.").arg(server, since);
    case Outcome::unreadable:
        if (announcement.http_status)
            return QStringLiteral("%1 responde con un error (HTTP %2) desde las %3.")
                .arg(server, QString::number(*announcement.http_status), since);
        return QStringLiteral("%1 responde con un error desde las %2.").arg(server, since);
    case Outcome::unreachable:
    case Outcome::on_air:
        break;
    }
    return QStringLiteral("%1 no responde desde las %2.").arg(server, since);
}

// Forgets the server refreshed longest ago, other than `kept`, while there are too many.
void forget_the_oldest(OffAirState& state, const ServerKey& kept)
{
    while (state.servers.size() > servers_remembered) {
        auto oldest = state.servers.end();
        for (auto each = state.servers.begin(); each != state.servers.end(); ++each) {
            if (!(each->first == kept)
                && (oldest == state.servers.end() || each->second.last_refresh_ms < oldest->second.last_refresh_ms))
                oldest = each;
        }
        state.servers.erase(oldest);
    }
}

} // namespace

WatchStep next_watch(const ServerWatch& watch, const ServerKey& server, const Refresh& refresh)
{
    const std::int64_t now = refresh.time_ms;
    if (!watch.seen_on_air)
        return {refresh.outcome == Outcome::on_air ? ServerWatch{true, now} : watch, std::nullopt};

    ServerWatch next = watch;
    next.last_refresh_ms = now;
    const std::int64_t gap = now - watch.last_refresh_ms;
    const bool broken = gap < 0 || gap > longest_refresh_gap_ms;
    if (watch.off_air_in_a_row > 0) {
        // The refresh before this one found the stream off air: it counts until now.
        next.watched_ms += std::clamp<std::int64_t>(gap, 0, longest_refresh_gap_ms);
        next.had_gap = next.had_gap || broken;
    }

    if (refresh.outcome == Outcome::on_air) {
        std::optional<Announcement> back;
        if (watch.announced)
            back = Announcement{.kind = AnnouncementKind::back,
                                .found = Outcome::on_air,
                                .http_status = std::nullopt,
                                .server = server,
                                .off_air_since_ms = watch.off_air_since_ms,
                                .time_ms = now,
                                .watched_ms = next.watched_ms,
                                .at_least = next.had_gap};
        return {ServerWatch{true, now}, back};
    }
    if (watch.announced)
        return {next, std::nullopt};
    if (broken || watch.off_air_in_a_row == 0) {
        next.off_air_in_a_row = 1;
        next.off_air_since_ms = now;
        next.watched_ms = 0;
        next.had_gap = false;
    } else {
        ++next.off_air_in_a_row;
    }
    if (next.off_air_in_a_row < off_air_refreshes_to_announce)
        return {next, std::nullopt};
    next.announced = true;
    return {next,
            Announcement{.kind = AnnouncementKind::off_air,
                         .found = refresh.outcome,
                         .http_status = refresh.outcome == Outcome::unreadable ? refresh.http_status : std::nullopt,
                         .server = server,
                         .off_air_since_ms = next.off_air_since_ms,
                         .time_ms = now}};
}

bool ServerOrder::operator()(const ServerKey& a, const ServerKey& b) const
{
    return std::tie(a.tipo, a.host, a.puerto, a.mount) < std::tie(b.tipo, b.host, b.puerto, b.mount);
}

OffAirStep next_off_air(const OffAirState& state, const ServerKey& server, const Refresh& refresh)
{
    const auto known = state.servers.find(server);
    const WatchStep step = next_watch(known == state.servers.end() ? ServerWatch{} : known->second, server, refresh);
    OffAirStep next{state, step.announcement};
    if (step.watch.seen_on_air) {
        next.state.servers[server] = step.watch;
        forget_the_oldest(next.state, server);
    }
    return next;
}

NotificationText notification_text(const Announcement& announcement, const QTimeZone& zone)
{
    if (announcement.kind == AnnouncementKind::off_air)
        return {QStringLiteral("Transmisión caída"), off_air_body(announcement, zone)};
    const QString duration = spoken_duration(announcement.watched_ms);
    return {QStringLiteral("Transmisión restablecida"),
            QStringLiteral("%1 vuelve a emitir tras %2%3 sin señal.")
                .arg(server_name(announcement.server), announcement.at_least ? QStringLiteral("al menos ") : QString(),
                     duration)};
}

QString spoken_duration(std::int64_t milliseconds)
{
    const std::int64_t seconds = milliseconds / 1000;
    if (seconds < 60)
        return QStringLiteral("%1 s").arg(seconds);
    const std::int64_t minutes = seconds / 60;
    if (minutes < 60)
        return QStringLiteral("%1 min").arg(minutes);
    if (minutes % 60 == 0)
        return QStringLiteral("%1 h").arg(minutes / 60);
    return QStringLiteral("%1 h %2 min").arg(minutes / 60).arg(minutes % 60);
}

QString server_name(const ServerKey& server)
{
    return QString::fromStdString(server.host + ":" + server.puerto + server.mount);
}

QString tray_tooltip(const ServerKey& server, const Refresh& refresh)
{
    QString line = server_name(server);
    if (refresh.outcome == Outcome::unreachable)
        line += QStringLiteral(": no responde");
    else if (refresh.outcome == Outcome::no_stream)
        line += QStringLiteral(": sin transmisión");
    else if (refresh.outcome == Outcome::unreadable && refresh.http_status)
        line += QStringLiteral(": con error (HTTP %1)").arg(*refresh.http_status);
    else if (refresh.outcome == Outcome::unreadable)
        line += QStringLiteral(": con error");
    else if (refresh.listeners)
        line += QStringLiteral(": %1 oyentes").arg(*refresh.listeners);
    return QStringLiteral("Monitor Streaming QUENTOVA\n") + line;
}
