// The Shoutcast v2 reader on both of its answers. Input layout: the "/7.html"
// Content-Type up to the first line feed, then the JSON statistics body up to
// the first NUL byte, then the "/7.html" body.
#include "readers/failures.h"
#include "readers/shoutcast.h"

#include "fake_http_client.h"

#include <cstdint>
#include <string_view>

namespace {

std::string_view take_until(std::string_view& input, char separator)
{
    const std::size_t end = std::min(input.find(separator), input.size());
    const std::string_view piece = input.substr(0, end);
    input.remove_prefix(std::min(end + 1, input.size()));
    return piece;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string content_type(take_until(input, '\n'));
    const std::string statistics(take_until(input, '\0'));
    const HttpResponse status_line{std::string(input), content_type};
    FakeHttpClient client([&](const std::string& url) {
        return url.ends_with("/7.html") ? status_line : HttpResponse{statistics, "application/json"};
    });
    try {
        read_shoutcast(client, "radio.example", "8000", "", {});
    } catch (const OtherFailure&) {
    }
    return 0;
}
