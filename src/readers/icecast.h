#pragma once

#include "readers/http_client.h"
#include "readers/reading.h"

#include <string>

// Turns an Icecast JSON status document into the summary text, every source's
// listeners and whether any source is streaming.
// Throws OtherFailure when the body is not JSON or has members of the wrong kind.
Reading icecast_reading(const std::string& body, const std::string& url_limpia, const std::string& puerto);

// Asks an Icecast server for its status document and reads it.
Reading read_icecast(HttpClient& client, const std::string& url_limpia, const std::string& puerto,
                     const Headers& headers);

// Icecast writes non-ASCII characters of a title as HTML character references
// ("&#8211;"); this turns numeric references and the five XML entities back
// into UTF-8 and leaves everything else as it is.
std::string decode_character_references(const std::string& text);
