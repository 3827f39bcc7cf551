#pragma once

#include <stdexcept>

// The two ways a request or a reader can fail. The window tells the user about
// each differently, so every failure below the window is one of these.

// No connection to the server could be made.
class ConnectionFailure : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Anything else: a time-out after connecting, an answer that cannot be read, ...
class OtherFailure : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};
