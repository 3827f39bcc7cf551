#pragma once

#include "readers/reading.h"

#include <QTimeZone>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A day of UTC time (a local day may have 23 or 25 hours).
inline constexpr std::int64_t day_ms = 24 * 60 * 60 * 1000;

// The window refreshes this often.
constexpr std::int64_t refresh_interval_ms = 15000;
// A refresh counts for the time until the next one, but for no longer than
// this: past it (a suspend, a stopped program, a clock set wrong) is time
// without data, neither on air nor off, and it breaks a run of missed refreshes.
constexpr std::int64_t longest_refresh_gap_ms = 2 * refresh_interval_ms;

// How one refresh that reached a reader ended. The numbers are those the
// history's file keeps.
enum class Outcome {
    on_air = 0,      // the server answered and carries the followed stream
    no_stream = 1,   // the server answered but carries no such stream (its encoder is gone)
    unreachable = 2, // no connection could be made
    unreadable = 3,  // the answer could not be read: an HTTP error, no status document, a time-out
};

// The stream a refresh asked for: the server's type text, host and port
// text, and the mount named in the address ("/radio.mp3"; empty for the
// server's first source).
struct ServerKey
{
    std::string tipo;
    std::string host;
    std::string puerto;
    std::string mount;

    bool operator==(const ServerKey&) const = default;
};

// One refresh as the history keeps it.
struct Refresh
{
    std::int64_t time_ms = 0; // UTC, milliseconds since 1970
    Outcome outcome = Outcome::on_air;
    std::optional<std::int64_t> listeners;
    std::optional<std::int64_t> unique;
    std::vector<SourceListeners> sources;
    std::optional<int> http_status;          // an unreadable answer's HTTP error status
    std::optional<std::string> song;         // the followed stream's song as the card shows it
    std::optional<std::int64_t> server_peak; // the server's own peak of the followed stream
    std::optional<std::string> stream_start; // the followed stream's start, as the server writes it
};

// A point of the history: one refresh, or several folded into one interval.
struct HistoryPoint
{
    std::int64_t time_ms = 0;          // the refresh's time, or the start of the folded interval
    std::int64_t span_ms = 0;          // 0 for one refresh; the interval's length when folded
    Outcome outcome = Outcome::on_air; // folded: the best outcome any of its refreshes had
    std::optional<double> listeners;   // the card's figure; its mean when folded
    std::optional<std::int64_t> most;  // the highest card's figure (the figure itself for one refresh)
    std::optional<std::int64_t> least; // the lowest card's figure
    std::optional<double> total;       // the sum of every source's listeners (its mean when folded), when known
    std::optional<std::int64_t> unique;
    std::int64_t off_air_ms = 0;          // folded: the time of its refreshes that found the stream off air
    std::vector<SourceListeners> sources; // one refresh's sources, when asked for; empty when folded
    std::optional<std::string> song;      // one refresh: the song the card showed
    // Folded: the time on air, Σ listeners × time on air (listener-milliseconds),
    // and when its most listeners were counted.
    std::int64_t on_air_ms = 0;
    double listener_ms = 0;
    std::optional<std::int64_t> most_ms;
    // The server's own peak when it rose since the refresh before with the same
    // stream start: listeners counted between two refreshes (folded: the highest).
    std::optional<std::int64_t> server_peak;

    bool operator==(const HistoryPoint&) const = default;
};

// A song of a server's followed stream, from the first refresh that showed it
// to the last one in a row.
struct SongSeen
{
    std::string title; // the server's text
    std::int64_t first_ms = 0;
    std::int64_t last_ms = 0;

    bool operator==(const SongSeen&) const = default;
};

// The ranges the chart shows, ending now.
enum class HistoryRange {
    hour,
    day,
    week,
    month,
};

std::chrono::milliseconds length_of(HistoryRange range);

// Whether an outcome counts as time off air: every way the followed stream is
// lost, the server carrying no such stream, unreachable, or answering what
// cannot be read.
constexpr bool is_off_air(Outcome outcome)
{
    return outcome != Outcome::on_air;
}

// An outcome in the words every part of the program uses for it: "en el
// aire", "sin transmisión", "sin conexión", "con error".
std::string_view outcome_words(Outcome outcome);

// The history's account of a refresh whose answer was read at `time_ms`.
Refresh refresh_of(const Reading& reading, std::int64_t time_ms);

// The zone local times are shown in: the system's. On Windows, where Qt asks
// Windows alone for it, a TZ variable that names a zone ("Europe/Madrid", or a
// fixed offset such as "TST-2") wins, as it does for the C runtime's local time.
QTimeZone local_zone();

// The time now, UTC, in milliseconds since 1970.
std::int64_t now_ms();
