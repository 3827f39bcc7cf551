#pragma once

#include "readers/http_client.h"
#include "readers/reading.h"

#include <cstdint>
#include <optional>
#include <string>

struct ShoutcastFigures
{
    std::string oyentes;
    std::string max_oyentes;
    std::string unique;
    std::string cancion;
    bool on_air = true; // the stream status the server gives is not 0
    std::string peak;   // the server's own peak of listeners
    bool has_song = false;
};

// Figures from the JSON statistics, or nothing when the body is not a JSON object.
std::optional<ShoutcastFigures> figures_from_statistics(const std::string& body);

// Figures from the "/7.html" page, decoded by the charset the server names, else
// as UTF-8 when valid, else as Latin-1. Throws OtherFailure when the page is not
// a Shoutcast v2 status line.
ShoutcastFigures figures_from_status_line(const HttpResponse& response);

// The summary text and the figures kept over time.
Reading shoutcast_reading(const ShoutcastFigures& figures, const std::string& url_limpia, const std::string& puerto);

// The stream a path names on a Shoutcast v2 server: N for "/stream/N" (N a
// whole number from 1), the path its players are given; nothing for any other path.
std::optional<std::int64_t> shoutcast_stream_id(const std::string& mount);

// Tries the JSON statistics and, when they fail in any way, the "/7.html" page,
// both of the stream the mount names (the first for any other mount).
Reading read_shoutcast(HttpClient& client, const std::string& url_limpia, const std::string& puerto,
                       const std::string& mount, const Headers& headers);
