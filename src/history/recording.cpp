#include "history/recording.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace recording {

namespace {

// The time from one moment to a later one; nothing when it does not fit, as
// between times read from a damaged file may not.
std::optional<std::int64_t> gap_between(std::int64_t from_ms, std::int64_t to_ms)
{
    std::int64_t gap_ms = 0;
    if (__builtin_sub_overflow(to_ms, from_ms, &gap_ms))
        return std::nullopt;
    return gap_ms;
}

bool within_longest_gap(std::int64_t from_ms, std::int64_t to_ms)
{
    const std::optional<std::int64_t> gap = gap_between(from_ms, to_ms);
    return gap && *gap <= longest_refresh_gap_ms;
}

} // namespace

int stored_number(Outcome outcome)
{
    switch (outcome) {
    case Outcome::on_air:
        return 0;
    case Outcome::no_stream:
        return 1;
    case Outcome::unreachable:
        return 2;
    case Outcome::unreadable:
        return 3;
    }
    return 3;
}

Outcome outcome_of_number(std::int64_t number)
{
    switch (number) {
    case 0:
        return Outcome::on_air;
    case 1:
        return Outcome::no_stream;
    case 2:
        return Outcome::unreachable;
    default:
        return Outcome::unreadable;
    }
}

std::optional<std::int64_t> figure(const std::optional<std::int64_t>& value)
{
    if (value && *value >= 0 && *value <= largest_figure)
        return value;
    return std::nullopt;
}

std::int64_t saturating_add(std::int64_t a, std::int64_t b)
{
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return sum;
}

std::optional<std::int64_t> sources_total(const std::vector<SourceListeners>& sources)
{
    if (sources.empty())
        return std::nullopt;
    return std::accumulate(
        sources.begin(), sources.end(), std::int64_t{0},
        [](std::int64_t sum, const SourceListeners& source) { return saturating_add(sum, source.listeners); });
}

std::string bounded_text(std::string_view text)
{
    std::size_t characters = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const bool starts_character = (static_cast<unsigned char>(text[at]) & 0xc0) != 0x80;
        if (starts_character && characters++ == longest_text)
            return std::string(text.substr(0, at));
    }
    return std::string(text);
}

std::vector<SourceListeners> kept_sources(const std::vector<SourceListeners>& sources, const std::string& mount)
{
    std::vector<SourceListeners> figures;
    for (const SourceListeners& source : sources) {
        if (figure(source.listeners))
            figures.push_back({bounded_text(source.mount), source.listeners});
    }
    if (figures.empty())
        return figures;
    const auto followed = mount.empty()
                              ? figures.begin()
                              : std::find_if(figures.begin(), figures.end(),
                                             [&](const SourceListeners& source) { return source.mount == mount; });
    // The others by size, the earlier listed first among equals.
    std::vector<std::size_t> others;
    for (std::size_t index = 0; index < figures.size(); ++index) {
        if (figures.begin() + static_cast<std::ptrdiff_t>(index) != followed)
            others.push_back(index);
    }
    std::stable_sort(others.begin(), others.end(),
                     [&](std::size_t a, std::size_t b) { return figures[a].listeners > figures[b].listeners; });
    std::vector<bool> kept(figures.size(), false);
    if (followed != figures.end())
        kept[static_cast<std::size_t>(followed - figures.begin())] = true;
    for (std::size_t rank = 0; rank < others.size() && rank < other_mounts_kept; ++rank)
        kept[others[rank]] = true;

    std::vector<SourceListeners> result;
    std::optional<std::int64_t> rest;
    for (std::size_t index = 0; index < figures.size(); ++index) {
        if (kept[index])
            result.push_back(std::move(figures[index]));
        else
            rest = saturating_add(rest.value_or(0), figures[index].listeners);
    }
    if (rest)
        result.push_back({std::string(rest_of_mounts), *rest});
    return result;
}

std::int64_t interval_start(std::int64_t time_ms)
{
    // Stamps are never as far from 1970; a time read from a damaged file may be.
    time_ms = std::clamp(time_ms, -latest_stamp_ms, latest_stamp_ms);
    const std::int64_t start = time_ms / fold_ms * fold_ms;
    return start > time_ms ? start - fold_ms : start;
}

std::int64_t weight_between(std::int64_t from_ms, std::int64_t to_ms)
{
    const std::optional<std::int64_t> gap = gap_between(from_ms, to_ms);
    if (!gap)
        return to_ms > from_ms ? longest_refresh_gap_ms : 0;
    return std::clamp<std::int64_t>(*gap, 0, longest_refresh_gap_ms);
}

bool too_near(std::int64_t time_ms, std::int64_t other_ms)
{
    // Twice the distance against the interval: no rounding of half of it.
    const std::int64_t distance = time_ms > other_ms ? time_ms - other_ms : other_ms - time_ms;
    return 2 * distance < refresh_interval_ms;
}

std::int64_t trusted_time(std::int64_t stamp_ms, const std::optional<std::int64_t>& newest_ms)
{
    return newest_ms ? std::clamp<std::int64_t>(saturating_add(*newest_ms, day_ms), 0, stamp_ms) : stamp_ms;
}

Weighed weighed(Outcome outcome, const std::optional<std::int64_t>& listeners, std::int64_t weight_ms)
{
    Weighed gained;
    if (is_off_air(outcome)) {
        gained.off_air_ms = weight_ms;
    } else if (outcome == Outcome::on_air) {
        gained.on_air_ms = weight_ms;
        gained.listener_ms = figure(listeners).value_or(0) * weight_ms;
    }
    return gained;
}

std::optional<std::int64_t> risen_peak(const std::optional<PeakSeen>& before, const PeakSeen& now)
{
    if (!before || !now.server_peak || !before->server_peak || !now.stream_start
        || before->stream_start != now.stream_start || !within_longest_gap(before->time_ms, now.time_ms)
        || *now.server_peak <= *before->server_peak)
        return std::nullopt;
    return now.server_peak;
}

bool continues(const std::optional<SongHeld>& held, const std::string& title, std::int64_t time_ms)
{
    return held && held->title == title && within_longest_gap(held->last_ms, time_ms);
}

} // namespace recording
