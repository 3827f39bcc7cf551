#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// Request header set: name and value pairs.
using Headers = std::vector<std::pair<std::string, std::string>>;

struct HttpResponse
{
    std::string body;
    std::string content_type; // empty when the server named none
    int status = 200;         // the HTTP status of the last answer (after any redirects)
};

// One synchronous GET. Throws ConnectionFailure or OtherFailure; whatever body
// comes back is returned, with its status, whatever the status.
class HttpClient
{
public:
    virtual ~HttpClient() = default;
    virtual HttpResponse get(const std::string& url, const Headers& headers, std::chrono::seconds limit) = 0;
};

// The real client, on libcurl's easy interface, blocking the calling thread.
class CurlHttpClient final : public HttpClient
{
public:
    // Larger answers are refused: no status document comes near this.
    static constexpr std::size_t max_body_bytes = 4 * 1024 * 1024;

    CurlHttpClient();
    HttpResponse get(const std::string& url, const Headers& headers, std::chrono::seconds limit) override;
};

// The client the program uses when none is given.
HttpClient& default_http_client();
