#pragma once

#include "readers/http_client.h"
#include "readers/reading.h"

#include <string>

// A status reader: takes the host, the port text, the mount named in the
// address ("" for none) and the request header set, returns what the answer
// said or throws ConnectionFailure/OtherFailure.
using Reader = Reading (*)(HttpClient& client, const std::string& url_limpia, const std::string& puerto,
                           const std::string& mount, const Headers& headers);

// The reader for a server type text ("Icecast", "Shoutcast v2"), compared
// exactly; nullptr for any other text.
Reader reader_for(const std::string& tipo);

// The one header every request carries.
const Headers& request_headers();

// The address as typed, without "http://" and "https://" anywhere and without
// slashes at either end.
std::string clean_host(std::string url);

// What a listener's player is given, split: the host the requests go to and
// the stream's path on it.
struct StreamAddress
{
    std::string host;
    std::string mount; // "/radio.mp3": one leading "/", no trailing one; "" when the address has no path

    bool operator==(const StreamAddress&) const = default;
};

// "http://radio.example.com/radio.mp3/" gives radio.example.com and "/radio.mp3".
// A query or fragment after the path ("?nocache=1") names no mount and is left out.
StreamAddress stream_address(const std::string& url);
