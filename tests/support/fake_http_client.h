#pragma once

#include "readers/http_client.h"

#include <functional>
#include <string>
#include <vector>

// Answers requests without a network, through a function of the address asked,
// and remembers the addresses in order.
class FakeHttpClient : public HttpClient
{
public:
    using Answer = std::function<HttpResponse(const std::string& url)>;

    explicit FakeHttpClient(Answer answer) : answer(std::move(answer)) {}

    HttpResponse get(const std::string& url, const Headers&, std::chrono::seconds) override
    {
        asked.push_back(url);
        return answer(url);
    }

    Answer answer;
    std::vector<std::string> asked;
};
