#include "alerts/off_air.h"

#include <QDateTime>

namespace {

QString host_and_port(const ServerKey& server)
{
    return QString::fromStdString(server.host + ":" + server.puerto);
}

} // namespace

OffAirStep next_off_air(const OffAirState& state, const ServerKey& server, Outcome outcome, std::int64_t time_ms)
{
    OffAirState next = state.server == server ? state : OffAirState{server};
    if (outcome == Outcome::unreadable)
        return {next, std::nullopt};
    if (outcome == Outcome::on_air) {
        std::optional<Announcement> back;
        if (next.announced)
            back = Announcement{AnnouncementKind::back, outcome, server, next.off_air_since_ms, time_ms};
        return {OffAirState{server, true}, back};
    }
    if (!next.seen_on_air)
        return {next, std::nullopt};
    if (next.off_air_in_a_row++ == 0)
        next.off_air_since_ms = time_ms;
    if (next.announced || next.off_air_in_a_row < off_air_refreshes_to_announce)
        return {next, std::nullopt};
    next.announced = true;
    return {next, Announcement{AnnouncementKind::off_air, outcome, server, next.off_air_since_ms, time_ms}};
}

NotificationText notification_text(const Announcement& announcement, const QTimeZone& zone)
{
    const QString server = host_and_port(announcement.server);
    if (announcement.kind == AnnouncementKind::back)
        return {QStringLiteral("Transmisión restablecida"),
                QStringLiteral("%1 vuelve a emitir tras %2 sin señal.")
                    .arg(server, spoken_duration(announcement.time_ms - announcement.off_air_since_ms))};
    const QString since =
        QDateTime::fromMSecsSinceEpoch(announcement.off_air_since_ms, zone).toString(QStringLiteral("HH:mm"));
    const QString body = announcement.found == Outcome::no_stream
                             ? QStringLiteral("%1 responde, pero sin transmisión desde las %2.")
                             : QStringLiteral("%1 no responde desde las %2.");
    return {QStringLiteral("Transmisión caída"), body.arg(server, since)};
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

QString tray_tooltip(const ServerKey& server, const Refresh& refresh)
{
    QString line = host_and_port(server);
    if (refresh.outcome == Outcome::unreachable)
        line += QStringLiteral(": no responde");
    else if (refresh.outcome == Outcome::no_stream)
        line += QStringLiteral(": sin transmisión");
    else if (refresh.listeners)
        line += QStringLiteral(": %1 oyentes").arg(*refresh.listeners);
    return QStringLiteral("Monitor Streaming QUENTOVA\n") + line;
}
