#include "readers/summary.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

using nlohmann::json;

// Compact JSON text is written recursively, so a value nested deeper than this
// (a hostile server can send millions of brackets) is shown in short.
constexpr std::size_t max_shown_depth = 128;

std::size_t nesting_depth(const json& value)
{
    std::size_t deepest = 0;
    std::vector<std::pair<const json*, std::size_t>> pending{{&value, 1}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, depth);
        if (node->is_structured() && depth <= max_shown_depth) {
            for (const json& child : *node)
                pending.emplace_back(&child, depth + 1);
        }
    }
    return deepest;
}

} // namespace

std::string shown_value(const json& value)
{
    if (value.is_string())
        return value.get_ref<const std::string&>();
    if (value.is_structured() && nesting_depth(value) > max_shown_depth)
        return value.is_array() ? "[…]" : "{…}";
    return value.dump();
}

std::string shown_member(const json& object, const char* key)
{
    const auto found = object.find(key);
    return found == object.end() ? placeholder : shown_value(*found);
}

std::optional<std::string> first_found(std::initializer_list<Member> members)
{
    for (const Member& member : members) {
        const auto found = member.object.find(member.key);
        if (found != member.object.end())
            return shown_value(*found);
    }
    return std::nullopt;
}

std::string first_present(std::initializer_list<Member> members)
{
    return first_found(members).value_or(placeholder);
}

std::string server_line(const std::string& url_limpia, const std::string& puerto)
{
    return label_servidor + url_limpia + ":" + puerto;
}

std::optional<std::int64_t> whole_number(const std::string& shown)
{
    std::uint64_t value = 0; // no sign: "-0" is no figure either
    const char* end = shown.data() + shown.size();
    const auto [stop, error] = std::from_chars(shown.data(), end, value);
    if (shown.empty() || error != std::errc{} || stop != end || value > largest_figure)
        return std::nullopt;
    return static_cast<std::int64_t>(value);
}
