#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// A small HTTP server on 127.0.0.1 for tests, answering one connection at a
// time on its own thread (the client under test blocks its caller).

// A socket: a file descriptor, or a Winsock SOCKET on Windows.
using socket_handle = std::intptr_t;
struct Request
{
    std::string path;
    std::map<std::string, std::string> headers; // names in lower case
};

class Connection
{
public:
    Connection(socket_handle socket, const std::atomic<bool>& stopping) : socket(socket), stopping(stopping) {}

    bool send(std::string_view bytes);
    // Waits up to `duration`; false when the client has gone or the server stops.
    bool wait(std::chrono::milliseconds duration);
    // Ends the connection with a TCP reset instead of an orderly close.
    void reset();

private:
    socket_handle socket;
    const std::atomic<bool>& stopping;
};

class LoopbackServer
{
public:
    using Handler = std::function<void(Connection&, const Request&)>;

    // `record`: keep every request for requests(); a long run turns it off.
    explicit LoopbackServer(Handler handler, bool record = true);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int port() const { return bound_port; }
    std::string host_and_port() const { return "127.0.0.1:" + std::to_string(bound_port); }
    std::vector<Request> requests() const;

private:
    void serve();
    void answer(socket_handle socket);

    Handler handler;
    bool record;
    socket_handle listener;
    int bound_port = 0;
    std::atomic<bool> stopping{false};
    mutable std::mutex requests_mutex;
    std::vector<Request> received;
    std::thread thread;
};

// A whole HTTP/1.1 answer that closes the connection.
std::string http_response(int status, std::string_view body, std::string_view content_type = "application/json");

// Answers each path with its raw response; anything else gets a 404 page.
LoopbackServer::Handler serve_paths(std::map<std::string, std::string> responses);

// A port on 127.0.0.1 where nothing listens.
int closed_port();

// A listener on 127.0.0.1 that never accepts, its queue already full: a
// connection to it is never made.
class StalledListener
{
public:
    StalledListener();
    ~StalledListener();
    StalledListener(const StalledListener&) = delete;
    StalledListener& operator=(const StalledListener&) = delete;

    int port() const { return bound_port; }

private:
    socket_handle listener;
    int bound_port;
    std::vector<socket_handle> queued;
};
