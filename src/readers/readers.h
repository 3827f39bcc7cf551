#pragma once

#include "readers/http_client.h"
#include "readers/reading.h"

#include <string>

// A status reader: takes the cleaned host, the port text and the request
// header set, returns what the answer said or throws ConnectionFailure/OtherFailure.
using Reader = Reading (*)(HttpClient& client, const std::string& url_limpia, const std::string& puerto,
                           const Headers& headers);

// The reader for a server type text ("Icecast", "Shoutcast v2"), compared
// exactly; nullptr for any other text.
Reader reader_for(const std::string& tipo);

// The one header every request carries.
const Headers& request_headers();

// The host as typed, without "http://" and "https://" anywhere and without
// slashes at either end.
std::string clean_host(std::string url);
