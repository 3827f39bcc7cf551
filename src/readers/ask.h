#pragma once

#include "history/history.h"
#include "readers/http_client.h"

#include <cstdint>
#include <optional>
#include <string>

// The stream the fields name: the type text, the host and mount of the
// address (stream_address), the port text. A Shoutcast v2 path other than
// "/stream/N" with N from 2 on follows the first stream, as the reader does,
// so it is the first stream's key ("").
ServerKey server_key(const std::string& tipo, const std::string& url, const std::string& puerto);

// One refresh of a server: what the history keeps of it, and what the window shows.
struct ServerAnswer
{
    Refresh refresh;                    // its outcome, figures and an unreadable answer's HTTP error
    std::optional<std::string> summary; // the card's text, when the answer was read
    std::string failure;                // why it was not, when it was not
};

// Asks `server` through its type's reader at `time_ms` and classifies what
// came: read (on air or without the stream), no connection (unreachable), or
// anything else (unreadable, with the HTTP error status when there was one).
// Never throws.
ServerAnswer ask_server(HttpClient& client, const ServerKey& server, std::int64_t time_ms);
