#include "readers/readers.h"

#include "readers/icecast.h"
#include "readers/shoutcast.h"

#include <algorithm>

namespace {

void remove_all(std::string& text, const std::string& needle)
{
    for (std::size_t found = text.find(needle); found != std::string::npos; found = text.find(needle, found))
        text.erase(found, needle.size());
}

} // namespace

Reader reader_for(const std::string& tipo)
{
    if (tipo == "Icecast")
        return read_icecast;
    if (tipo == "Shoutcast v2")
        return read_shoutcast;
    return nullptr;
}

const Headers& request_headers()
{
    static const Headers headers{{"User-Agent", "Mozilla/5.0 (Windows NT 10.0; Win64; x64)"}};
    return headers;
}

std::string clean_host(std::string url)
{
    remove_all(url, "http://");
    remove_all(url, "https://");
    const std::size_t first = url.find_first_not_of('/');
    if (first == std::string::npos)
        return {};
    return url.substr(first, url.find_last_not_of('/') - first + 1);
}

StreamAddress stream_address(const std::string& url)
{
    const std::string cleaned = clean_host(url);
    const std::size_t slash = cleaned.find('/');
    if (slash == std::string::npos)
        return {cleaned, {}};
    std::string path = cleaned.substr(slash);
    path.erase(std::min(path.find_first_of("?#"), path.size()));
    const std::size_t first = path.find_first_not_of('/');
    if (first == std::string::npos)
        return {cleaned.substr(0, slash), {}};
    // Appended rather than "/" + a substring, which GCC 12's optimiser takes for an overlapping copy.
    std::string mount = "/";
    mount.append(path, first, path.find_last_not_of('/') - first + 1);
    return {cleaned.substr(0, slash), mount};
}
