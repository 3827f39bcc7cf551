#pragma once

#include <optional>
#include <stdexcept>
#include <string>

// The two ways a request or a reader can fail. The window tells the user about
// each differently, so every failure below the window is one of these.

// No connection to the server could be made.
class ConnectionFailure : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Anything else: a time-out after connecting, an answer that cannot be read, ...
// An answer that could not be read keeps its HTTP status when it was an error
// (a proxy's 502 for a server gone), since that says why.
class OtherFailure : public std::runtime_error
{
public:
    explicit OtherFailure(const std::string& description, std::optional<int> http_status = std::nullopt)
        : std::runtime_error(description), status(http_status)
    {
    }

    std::optional<int> http_status() const { return status; }

private:
    std::optional<int> status;
};

// A failure's description, saying the HTTP error status the answer came with.
inline std::string with_http_status(const std::string& description, int status)
{
    return description + "; el servidor respondió HTTP " + std::to_string(status);
}
