#pragma once

#include "history/history.h"

#include <QString>
#include <QTimeZone>

#include <cstdint>
#include <map>
#include <optional>

// Refreshes in a row that must find the stream off air before it is announced:
// with one every 15 s, about 30 s after the first, so that one or two missed
// refreshes announce nothing.
inline constexpr int off_air_refreshes_to_announce = 3;

// Servers whose state is kept at once; past it, the one refreshed longest ago is forgotten.
inline constexpr std::size_t servers_remembered = 32;

// What the announcer remembers of one server between its refreshes.
struct ServerWatch
{
    bool seen_on_air = false;          // found on air at least once
    std::int64_t last_refresh_ms = 0;  // its last refresh
    int off_air_in_a_row = 0;          // refreshes in a row, without a gap, that found it off air
    std::int64_t off_air_since_ms = 0; // the first of them
    bool announced = false;            // the outage under way was announced
    std::int64_t watched_ms = 0;       // the outage's time that refreshes saw, up to the last one
    bool had_gap = false;              // the outage has a gap between two of its refreshes

    bool operator==(const ServerWatch&) const = default;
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
    std::optional<int> http_status;       // off air: the unreadable answer's HTTP error
    ServerKey server;
    std::int64_t off_air_since_ms = 0; // off air: the first refresh of the run that found the stream off air
    std::int64_t time_ms = 0;          // the announcing refresh
    std::int64_t watched_ms = 0;       // back: the time off air that the refreshes saw
    bool at_least = false;             // back: the outage had a gap, so it lasted longer than seen

    bool operator==(const Announcement&) const = default;
};

// What a refresh of one server found: the server's next state and what to announce.
struct WatchStep
{
    ServerWatch watch;
    std::optional<Announcement> announcement;
};

// The next state of a server after a refresh of it, and what to announce.
// Off air is no connection, no stream, or an answer that cannot be read, and
// counts only once the stream was seen on air (a mistyped host, or a server
// already off when the program starts, is no outage). Three refreshes in a
// row announce it, once per outage; a gap between two refreshes longer than
// longest_refresh_gap_ms (a suspend, a stopped program, a clock set back)
// starts the count again. Each off-air refresh counts for the time until the
// next refresh, capped as the history caps it, so the return says only what
// was watched.
WatchStep next_watch(const ServerWatch& watch, const ServerKey& server, const Refresh& refresh);

// Orders servers for the map of their states.
struct ServerOrder
{
    bool operator()(const ServerKey& a, const ServerKey& b) const;
};

// Each server's state, kept while others are refreshed, so that going back to
// a server continues its outage. Only servers seen on air are kept: a host
// that never answered leaves nothing.
struct OffAirState
{
    std::map<ServerKey, ServerWatch, ServerOrder> servers;

    bool operator==(const OffAirState&) const = default;
};

struct OffAirStep
{
    OffAirState state;
    std::optional<Announcement> announcement;
};

// The state after a refresh of `server`, and what to announce.
OffAirStep next_off_air(const OffAirState& state, const ServerKey& server, const Refresh& refresh);

// The notification's title and text, in Spanish, with times in `zone`.
struct NotificationText
{
    QString summary;
    QString body;

    bool operator==(const NotificationText&) const = default;
};
NotificationText notification_text(const Announcement& announcement, const QTimeZone& zone = local_zone());

// A length of time as the notification says it: "45 s", "4 min", "2 h 5 min".
QString spoken_duration(std::int64_t milliseconds);

// The server as the desktop names it: "host:port", and the mount when one is followed.
QString server_name(const ServerKey& server);

// The tooltip of the notification-area icon: the program, the server and its listeners.
QString tray_tooltip(const ServerKey& server, const Refresh& refresh);
