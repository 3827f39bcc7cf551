#pragma once

#include "readers/http_client.h"
#include "readers/reading.h"

#include <string>

// Turns an Icecast JSON status document into the summary text and the figures
// of the followed source, every source's listeners and whether the followed
// stream is on air. The followed source is the one at `mount` wherever the
// server lists it (none there reads as a server without a source), else the
// first; without a mount, any source streaming is on air.
// Throws OtherFailure when the body is not JSON or has members of the wrong kind.
Reading icecast_reading(const std::string& body, const std::string& url_limpia, const std::string& puerto,
                        const std::string& mount = {});

// Asks an Icecast server for its status document and reads it; the request
// never carries the mount.
Reading read_icecast(HttpClient& client, const std::string& url_limpia, const std::string& puerto,
                     const std::string& mount, const Headers& headers);

// Icecast writes non-ASCII characters of a title as HTML character references
// ("&#8211;"); this turns numeric references and the five XML entities back
// into UTF-8 and leaves everything else as it is.
std::string decode_character_references(const std::string& text);
