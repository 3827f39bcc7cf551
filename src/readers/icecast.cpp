#include "readers/icecast.h"

#include "readers/failures.h"
#include "readers/summary.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace {

using nlohmann::json;

constexpr std::chrono::seconds request_limit{5};

const std::string label_inicio = "🕒 Inicio Transmisión: ";

json parse_status_document(const std::string& body)
{
    try {
        return json::parse(body);
    } catch (const json::parse_error& error) {
        throw OtherFailure("la respuesta no es JSON válido (byte " + std::to_string(error.byte) + ")");
    } catch (const json::exception&) {
        throw OtherFailure("la respuesta no es JSON válido (un número fuera de rango)");
    }
}

const json& member_or(const json& object, const char* key, const json& fallback)
{
    const auto found = object.find(key);
    return found == object.end() ? fallback : *found;
}

void append_utf8(std::string& out, char32_t code_point)
{
    if (code_point < 0x80) {
        out += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        out += static_cast<char>(0xC0 | (code_point >> 6));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        out += static_cast<char>(0xE0 | (code_point >> 12));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code_point >> 18));
        out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    }
}

// The code point a reference names ("#8211", "#x2013", "amp"), if it is one.
std::optional<char32_t> referenced_code_point(std::string_view name)
{
    static constexpr std::array<std::pair<std::string_view, char32_t>, 5> entities{
        {{"amp", U'&'}, {"lt", U'<'}, {"gt", U'>'}, {"quot", U'"'}, {"apos", U'\''}}};
    for (const auto& [entity, code_point] : entities) {
        if (name == entity)
            return code_point;
    }
    if (name.size() < 2 || name[0] != '#')
        return std::nullopt;
    const bool hex = name[1] == 'x' || name[1] == 'X';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, hex ? 16 : 10);
    const bool whole = !digits.empty() && error == std::errc{} && end == digits.data() + digits.size();
    const bool valid = value != 0 && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF);
    if (!whole || !valid)
        return std::nullopt;
    return static_cast<char32_t>(value);
}

// The path of a source's listen address ("http://host:8000/live.mp3" gives
// "/live.mp3"), when it has one.
std::optional<std::string> listen_path(const json& source)
{
    const auto listenurl = source.find("listenurl");
    if (listenurl == source.end() || !listenurl->is_string())
        return std::nullopt;
    const std::string& address = listenurl->get_ref<const std::string&>();
    const std::size_t scheme = address.find("://");
    const std::size_t path = address.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    if (path == std::string::npos)
        return std::nullopt;
    return address.substr(path);
}

// The path of a source's listen address, else its position among the sources, counted from 1.
std::string mount_of(const json& source, std::size_t position)
{
    return listen_path(source).value_or("fuente " + std::to_string(position));
}

// Every source of the status, whether Icecast lists one (an object) or several.
std::vector<const json*> sources_of(const json& icestats)
{
    const auto source = icestats.find("source");
    if (source == icestats.end())
        return {};
    if (!source->is_array())
        return {&*source};
    std::vector<const json*> sources;
    for (const json& each : *source)
        sources.push_back(&each);
    return sources;
}

// The source whose listen address is the mount, else the first whose address
// ends in it (a server behind a proxy may list a longer path); nothing when no
// source is.
const json* source_at(const std::vector<const json*>& sources, const std::string& mount)
{
    const json* ending_in_it = nullptr;
    for (const json* source : sources) {
        const std::optional<std::string> path = source->is_object() ? listen_path(*source) : std::nullopt;
        if (path == mount)
            return source;
        if (path && !ending_in_it && path->ends_with(mount))
            ending_in_it = source;
    }
    return ending_in_it;
}

// The source the card follows: without a mount the first one, which must be
// an object; with one, the source at that mount, or an empty one when the
// server lists none there.
const json& followed_source(const json& icestats, const std::vector<const json*>& sources, const std::string& mount)
{
    static const json empty_object = json::object();
    const json& listed = member_or(icestats, "source", empty_object);
    if (!listed.is_object() && !listed.is_array())
        throw OtherFailure("\"source\" no es un objeto");
    if (!mount.empty()) {
        const json* source = source_at(sources, mount);
        return source ? *source : empty_object;
    }
    const json& first = listed.is_array() ? (listed.empty() ? empty_object : listed.front()) : listed;
    if (!first.is_object())
        throw OtherFailure("\"source\" no es un objeto");
    return first;
}

std::optional<std::string> shown_if_present(const json& object, const char* key)
{
    return first_found({{object, key}});
}

} // namespace

std::string decode_character_references(const std::string& text)
{
    constexpr std::size_t longest_reference = 10; // "#x10FFFF" and a little room
    std::string decoded;
    decoded.reserve(text.size());
    std::size_t position = 0;
    while (position < text.size()) {
        const std::size_t ampersand = text.find('&', position);
        if (ampersand == std::string::npos)
            break;
        decoded.append(text, position, ampersand - position);
        const std::size_t semicolon = text.find(';', ampersand + 1);
        const bool near = semicolon != std::string::npos && semicolon - ampersand <= longest_reference;
        const auto code_point =
            near ? referenced_code_point(std::string_view(text).substr(ampersand + 1, semicolon - ampersand - 1))
                 : std::nullopt;
        if (code_point) {
            append_utf8(decoded, *code_point);
            position = semicolon + 1;
        } else {
            decoded += '&';
            position = ampersand + 1;
        }
    }
    decoded.append(text, position);
    return decoded;
}

Reading icecast_reading(const std::string& body, const std::string& url_limpia, const std::string& puerto,
                        const std::string& mount)
{
    static const json empty_object = json::object();
    const json document = parse_status_document(body);
    if (!document.is_object())
        throw OtherFailure("la respuesta no es un objeto JSON");
    const json& icestats = member_or(document, "icestats", empty_object);
    if (!icestats.is_object())
        throw OtherFailure("\"icestats\" no es un objeto");
    const std::vector<const json*> sources = sources_of(icestats);
    const json& source = followed_source(icestats, sources, mount);

    const std::string oyentes = first_present({{source, "listeners"}, {icestats, "listeners"}});
    // A stock Icecast 2.4 dates its sources by "stream_start" and only the server by "server_start".
    const std::string inicio =
        first_present({{source, "server_start"}, {source, "stream_start"}, {icestats, "server_start"}});
    const std::optional<std::string> song = shown_if_present(source, "title");
    Reading reading;
    reading.summary = server_line(url_limpia, puerto) + "\n"                             //
                      + label_oyentes + oyentes + "\n"                                   //
                      + label_max_oyentes + shown_member(source, "max_listeners") + "\n" //
                      + label_inicio + inicio + "\n"                                     //
                      + label_sonando + decode_character_references(song.value_or(placeholder));
    reading.listeners = whole_number(oyentes);
    if (song)
        reading.song = decode_character_references(*song);
    reading.server_peak = whole_number(shown_member(source, "listener_peak"));
    reading.stream_start = shown_if_present(source, "stream_start");
    // A mount configured without a source, or left by its encoder, lists no
    // stream start. Without a mount named, any source streaming is on air.
    reading.on_air = source.contains("stream_start");
    for (std::size_t position = 0; position < sources.size(); ++position) {
        const json& each = *sources[position];
        if (!each.is_object())
            continue;
        reading.on_air = reading.on_air || (mount.empty() && each.contains("stream_start"));
        if (const auto listeners = whole_number(shown_member(each, "listeners")))
            reading.sources.push_back({mount_of(each, position + 1), *listeners});
    }
    return reading;
}

Reading read_icecast(HttpClient& client, const std::string& url_limpia, const std::string& puerto,
                     const std::string& mount, const Headers& headers)
{
    const std::string endpoint = "http://" + url_limpia + ":" + puerto + "/status-json.xsl";
    return read_answer(client.get(endpoint, headers, request_limit), [&](const HttpResponse& response) {
        return icecast_reading(response.body, url_limpia, puerto, mount);
    });
}
