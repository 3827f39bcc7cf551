#pragma once

#include "history/history.h"

#include <QString>
#include <QTimeZone>

#include <cstdint>
#include <optional>

// Refreshes in a row that must find the stream off air before it is announced:
// with one every 15 s, about 30 s after the first, so that one or two missed
// refreshes announce nothing.
inline constexpr int off_air_refreshes_to_announce = 3;

// What the announcer remembers between refreshes.
struct OffAirState
{
    std::optional<ServerKey> server;   // the server the last refresh asked
    bool seen_on_air = false;          // that server was found on air since it was chosen
    int off_air_in_a_row = 0;          // refreshes in a row that found it off air
    std::int64_t off_air_since_ms = 0; // the first of them
    bool announced = false;            // that outage was announced

    bool operator==(const OffAirState&) const = default;
};

enum class AnnouncementKind {
    off_air, // the stream has been off air for three refreshes
    back,    // the stream is back after an announced outage
};

// What the desktop is told.
struct Announcement
{
    AnnouncementKind kind = AnnouncementKind::off_air;
    Outcome found = Outcome::unreachable; // what the announcing refresh found
    ServerKey server;
    std::int64_t off_air_since_ms = 0; // the first refresh that found the stream off air
    std::int64_t time_ms = 0;          // the announcing refresh

    bool operator==(const Announcement&) const = default;
};

struct OffAirStep
{
    OffAirState state;
    std::optional<Announcement> announcement;
};

// The announcer's next state after a refresh of `server` that found `outcome`
// at `time_ms`, and what to announce, if anything. A server is announced off
// air only once it was seen on air since it was chosen (a mistyped host, or a
// server already off when the program starts, is no outage), and once per
// outage. An answer that could not be read tells nothing of the stream: it
// leaves the state as it was, neither counting towards a run of off-air
// refreshes nor breaking it.
OffAirStep next_off_air(const OffAirState& state, const ServerKey& server, Outcome outcome, std::int64_t time_ms);

// The notification's title and text, in Spanish, with times in `zone`.
struct NotificationText
{
    QString summary;
    QString body;

    bool operator==(const NotificationText&) const = default;
};
NotificationText notification_text(const Announcement& announcement,
                                   const QTimeZone& zone = QTimeZone::systemTimeZone());

// A length of time as the notification says it: "45 s", "4 min", "2 h 5 min".
QString spoken_duration(std::int64_t milliseconds);

// The tooltip of the notification-area icon: the program, the server and its listeners.
QString tray_tooltip(const ServerKey& server, const Refresh& refresh);
