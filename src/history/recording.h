#pragma once

// What the history keeps of a refresh and how long each refresh counts for,
// decided from plain values.
#include "history/history.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace recording {

constexpr std::int64_t fold_ms = 5 * 60 * 1000; // the length of a folded interval
constexpr std::int64_t raw_days = 9;            // refreshes are kept whole this many days, then folded alone
// Each refresh of the followed mount keeps this many others beside it, the largest, and one sum of the rest.
constexpr std::size_t other_mounts_kept = 20;
// The name of the sum of the mounts not kept one by one.
inline constexpr std::string_view rest_of_mounts = "otras";
// Titles, stream starts and mount names are kept to this many characters.
constexpr std::size_t longest_text = 300;
// Refreshes are stamped in this range, from 1970 to about the year 5000: a
// stamp outside it is not a time of this world, and is not recorded.
constexpr std::int64_t latest_stamp_ms = 100'000'000'000'000;

// The numbers the file keeps for outcomes; folding keeps the smallest of an
// interval, the best outcome. A number it does not know reads as unreadable.
int stored_number(Outcome outcome);
Outcome outcome_of_number(std::int64_t number);

// A figure from 0 to a billion, or nothing.
std::optional<std::int64_t> figure(const std::optional<std::int64_t>& value);

// a + b, or the largest number when that is larger.
std::int64_t saturating_add(std::int64_t a, std::int64_t b);

// The sum of the sources' listeners, saturating; nothing without sources.
std::optional<std::int64_t> sources_total(const std::vector<SourceListeners>& sources);

// The text cut to `longest_text` characters of UTF-8, never inside one.
std::string bounded_text(std::string_view text);

// The sources a refresh keeps, in the server's order: the followed mount
// (`mount`, or the first source when it is empty), the largest others, and
// one sum of the rest last. Sources whose listeners are not a figure are none.
std::vector<SourceListeners> kept_sources(const std::vector<SourceListeners>& sources, const std::string& mount);

// The start of the interval a time falls in.
std::int64_t interval_start(std::int64_t time_ms);

// How long a refresh at `from_ms` counts for when the next one came at `to_ms`.
std::int64_t weight_between(std::int64_t from_ms, std::int64_t to_ms);

// Whether a refresh at `time_ms` is one too many: another of the same server
// is less than half a refresh interval away.
bool too_near(std::int64_t time_ms, std::int64_t other_ms);

// How long raw refreshes are kept, before the trusted time.
constexpr std::int64_t raw_kept_ms = raw_days * day_ms;

// The time that a refresh stamped `stamp_ms` is trusted to be for forgetting
// anything, while the newest refresh already kept is `newest_ms`: a stamp
// further ahead of it than a day is not, so that a clock set wrong forgets little.
std::int64_t trusted_time(std::int64_t stamp_ms, const std::optional<std::int64_t>& newest_ms);

// What the interval's figures gain from a refresh that counts for `weight_ms`.
struct Weighed
{
    std::int64_t off_air_ms = 0;
    std::int64_t on_air_ms = 0;
    std::int64_t listener_ms = 0;

    bool operator==(const Weighed&) const = default;
};
// Listeners that are not a figure count no listener time.
Weighed weighed(Outcome outcome, const std::optional<std::int64_t>& listeners, std::int64_t weight_ms);

// The refresh kept before another, as far as the server's own peak needs it.
struct PeakSeen
{
    std::int64_t time_ms = 0;
    std::optional<std::int64_t> server_peak;
    std::optional<std::string> stream_start;
};

// The server's own peak when it rose since the refresh before, within the
// longest gap and with the same stream start: listeners counted between them.
std::optional<std::int64_t> risen_peak(const std::optional<PeakSeen>& before, const PeakSeen& now);

// The song a server's history holds last, as far as the next refresh needs it.
struct SongHeld
{
    std::string title;
    std::int64_t last_ms = 0;
};

// Whether a refresh showing `title` at `time_ms` goes on with the song held,
// rather than starting one: the same title, seen last no longer than the
// longest gap ago (a title back after an outage is a new row).
bool continues(const std::optional<SongHeld>& held, const std::string& title, std::int64_t time_ms);

} // namespace recording
