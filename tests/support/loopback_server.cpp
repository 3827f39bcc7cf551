#include "loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds poll_step{20};

int bound_loopback_socket()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("bind failed");
    return fd;
}

int port_of(int fd)
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

bool readable(int fd, std::chrono::milliseconds timeout)
{
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, static_cast<int>(timeout.count())) > 0;
}

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

Request parse_request(const std::string& head)
{
    Request request;
    const auto first_space = head.find(' ');
    const auto second_space = head.find(' ', first_space + 1);
    request.path = head.substr(first_space + 1, second_space - first_space - 1);
    for (std::size_t line = head.find("\r\n"); line != std::string::npos;) {
        const std::size_t start = line + 2;
        line = head.find("\r\n", start);
        const std::string header = head.substr(start, line - start);
        const auto colon = header.find(':');
        if (colon == std::string::npos)
            continue;
        request.headers[lower(header.substr(0, colon))] = header.substr(header.find_first_not_of(' ', colon + 1));
    }
    return request;
}

} // namespace

bool Connection::send(std::string_view bytes)
{
    while (!bytes.empty() && !stopping) {
        const ssize_t sent = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return bytes.empty();
}

bool Connection::wait(std::chrono::milliseconds duration)
{
    const auto end = std::chrono::steady_clock::now() + duration;
    while (!stopping && std::chrono::steady_clock::now() < end) {
        if (readable(socket, std::min(poll_step, duration))) {
            char byte;
            if (::recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0)
                return false;
            std::this_thread::sleep_for(poll_step);
        }
    }
    return !stopping;
}

void Connection::reset()
{
    const linger abort_on_close{1, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close);
}

LoopbackServer::LoopbackServer(Handler handler, bool record)
    : handler(std::move(handler)), record(record), listener(bound_loopback_socket())
{
    ::listen(listener, 16);
    bound_port = port_of(listener);
    thread = std::thread([this] { serve(); });
}

LoopbackServer::~LoopbackServer()
{
    stopping = true;
    thread.join();
    ::close(listener);
}

std::vector<Request> LoopbackServer::requests() const
{
    const std::lock_guard lock(requests_mutex);
    return received;
}

void LoopbackServer::serve()
{
    while (!stopping) {
        if (!readable(listener, poll_step))
            continue;
        const int socket = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0)
            continue;
        answer(socket);
        ::close(socket);
    }
}

void LoopbackServer::answer(int socket)
{
    std::string head;
    char buffer[4096];
    while (!stopping && head.find("\r\n\r\n") == std::string::npos) {
        if (!readable(socket, poll_step))
            continue;
        const ssize_t got = ::recv(socket, buffer, sizeof buffer, 0);
        if (got <= 0)
            return;
        head.append(buffer, static_cast<std::size_t>(got));
    }
    if (stopping)
        return;
    const Request request = parse_request(head);
    if (record) {
        const std::lock_guard lock(requests_mutex);
        received.push_back(request);
    }
    Connection connection(socket, stopping);
    handler(connection, request);
}

std::string http_response(int status, std::string_view body, std::string_view content_type)
{
    return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: " + std::string(content_type)
           + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + std::string(body);
}

LoopbackServer::Handler serve_paths(std::map<std::string, std::string> responses)
{
    return [responses = std::move(responses)](Connection& connection, const Request& request) {
        const auto found = responses.find(request.path);
        connection.send(found != responses.end()
                            ? found->second
                            : http_response(404, "<html><body>Not found</body></html>", "text/html"));
    };
}

int closed_port()
{
    const int fd = bound_loopback_socket();
    const int port = port_of(fd);
    ::close(fd);
    return port;
}

StalledListener::StalledListener() : listener(bound_loopback_socket())
{
    ::listen(listener, 0);
    bound_port = port_of(listener);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(bound_port));
    // Connections that fill the accept queue; later ones wait for ever.
    for (int filler = 0; filler < 4; ++filler) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        queued.push_back(fd);
    }
    std::this_thread::sleep_for(50ms);
}

StalledListener::~StalledListener()
{
    for (const int fd : queued)
        ::close(fd);
    ::close(listener);
}
