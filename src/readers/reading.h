#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One source's listeners on a server that lists several (Icecast's mounts).
struct SourceListeners
{
    std::string mount; // the path of its listen address, else "fuente N" by its position
    std::int64_t listeners = 0;

    bool operator==(const SourceListeners&) const = default;
};

// What a reader learned from one answer: the card's text and, from the same
// parse, the figures kept over time and whether the server carries a stream.
struct Reading
{
    std::string summary;
    std::optional<std::int64_t> listeners;   // the card's current listeners, when a whole number
    std::optional<std::int64_t> unique;      // Shoutcast v2's unique listeners, when a whole number
    std::vector<SourceListeners> sources;    // Icecast's sources whose listeners are a whole number
    bool on_air = true;                      // false when the server answers but carries no followed stream
    std::optional<std::string> song;         // the followed stream's song as the card shows it
    std::optional<std::int64_t> server_peak; // the server's own peak of the followed stream
    std::optional<std::string> stream_start; // the followed stream's start as the server writes it

    bool operator==(const Reading&) const = default;
};

// No audience figure comes near this; a larger one is a server's mistake.
inline constexpr std::int64_t largest_figure = 1'000'000'000;

// A shown figure as a number when it is a whole number in decimal from 0 to
// largest_figure ("42"), else nothing.
std::optional<std::int64_t> whole_number(const std::string& shown);
