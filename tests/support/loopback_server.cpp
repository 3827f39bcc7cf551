/*
 * Serves canned HTTP answers to the code under test from a thread of its own. serve() polls the
 * listener and accepts one connection; answer() reads the request head, parses and records it, and
 * hands it to the handler, which replies through a Connection before serve() closes the socket.
 * The loops on that thread wait in short steps and look at the shared stopping flag between them,
 * which is what lets the destructor join the thread. Two helpers provide the opposite cases: a
 * port that refuses connections and one that leaves them hanging.
 */
#include "loopback_server.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;

// Longest single wait before a loop looks at the stopping flag again, so it bounds how slowly a
// server stops.
constexpr std::chrono::milliseconds poll_step{20};

// The few calls where Winsock and POSIX sockets differ.
#ifdef _WIN32
using native_socket = SOCKET;
constexpr native_socket invalid_socket = INVALID_SOCKET;
// Winsock raises no signal when the peer has closed, so no flag is needed.
constexpr int no_sigpipe = 0;

// Socket calls fail until WSAStartup has run; a global object does it before main() and undoes it
// at exit.
struct WinsockUser
{
    WinsockUser()
    {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~WinsockUser() { WSACleanup(); }
} winsock_user;

native_socket new_socket()
{
    return ::socket(AF_INET, SOCK_STREAM, 0);
}

native_socket accept_connection(native_socket listener)
{
    return ::accept(listener, nullptr, nullptr);
}

void make_nonblocking(native_socket socket)
{
    u_long yes = 1;
    ::ioctlsocket(socket, FIONBIO, &yes);
}

int poll_one(pollfd& entry, int timeout_ms)
{
    return ::WSAPoll(&entry, 1, timeout_ms);
}

void close_socket(native_socket socket)
{
    ::closesocket(socket);
}
#else
using native_socket = int;
constexpr native_socket invalid_socket = -1;
// Without this flag, sending to a client that has closed would raise SIGPIPE and by default end
// the whole test program.
constexpr int no_sigpipe = MSG_NOSIGNAL;

// Close-on-exec: programs that tests start must not keep the servers' sockets.
native_socket new_socket()
{
    return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

// accept4 sets close-on-exec in the same step, leaving no moment in which another thread could
// start a program that inherits the socket.
native_socket accept_connection(native_socket listener)
{
    return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

void make_nonblocking(native_socket socket)
{
    ::fcntl(socket, F_SETFL, ::fcntl(socket, F_GETFL) | O_NONBLOCK);
}

int poll_one(pollfd& entry, int timeout_ms)
{
    return ::poll(&entry, 1, timeout_ms);
}

void close_socket(native_socket socket)
{
    ::close(socket);
}
#endif

native_socket native(socket_handle socket)
{
    return static_cast<native_socket>(socket);
}

// Address and port go in network byte order. Port 0 asks the system to pick a free one.
sockaddr_in loopback_address(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    return address;
}

// The socket is bound but not yet listening; the caller decides whether to listen or to close it,
// and owns it either way.
socket_handle bound_loopback_socket()
{
    const native_socket socket = new_socket();
    const int yes = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&yes), sizeof yes);
    const sockaddr_in address = loopback_address(0);
    if (::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("bind failed");
    return static_cast<socket_handle>(socket);
}

// Asks the system which port it picked, as the bind was made with port 0.
int port_of(socket_handle socket)
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(native(socket), reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

// True once `socket` has any of `events` (or has failed) within `timeout`.
bool ready(socket_handle socket, short events, std::chrono::milliseconds timeout)
{
    pollfd entry{native(socket), events, 0};
    // Zero means the time ran out and a negative value an error; both count as not ready.
    return poll_one(entry, static_cast<int>(timeout.count())) > 0;
}

// Also true for a listener with a connection waiting and for a socket whose peer has closed;
// recv() then tells data from the end.
bool readable(socket_handle socket, std::chrono::milliseconds timeout)
{
    return ready(socket, POLLIN, timeout);
}

std::string lower(std::string text)
{
    // The unsigned char parameter matters: tolower() is undefined for negative values other than
    // EOF.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

Request parse_request(const std::string& head)
{
    Request request;
    const auto first_space = head.find(' ');
    const auto second_space = head.find(' ', first_space + 1);
    // For "GET /status HTTP/1.1" the spaces are at 3 and 11, so 7 characters are taken from
    // position 4: "/status".
    request.path = head.substr(first_space + 1, second_space - first_space - 1);
    // `line` is the position of the line break before the next header, and is moved on before any
    // `continue`. The blank line at the end has no colon and is skipped.
    for (std::size_t line = head.find("\r\n"); line != std::string::npos;) {
        const std::size_t start = line + 2;
        line = head.find("\r\n", start);
        const std::string header = head.substr(start, line - start);
        const auto colon = header.find(':');
        if (colon == std::string::npos)
            continue;
        // "Host: a" is stored as "host" with the value "a"; a repeated name keeps the last value.
        request.headers[lower(header.substr(0, colon))] = header.substr(header.find_first_not_of(' ', colon + 1));
    }
    return request;
}

} // namespace

// Sends in small pieces, each once the socket has room for it, so that a server
// being stopped never stays blocked in send() on a client that stopped reading
// (under Wine such a send was seen not to end even when the client closed).
bool Connection::send(std::string_view bytes)
{
    constexpr std::size_t piece = 4096;
    while (!bytes.empty() && !stopping) {
        if (!ready(socket, POLLOUT, poll_step))
            continue;
        // send() may take fewer bytes than offered, so only the count it returns is dropped from
        // the front.
        const auto sent =
            ::send(native(socket), bytes.data(), static_cast<int>(std::min(bytes.size(), piece)), no_sigpipe);
        if (sent <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    // False when the server was stopped before everything went out.
    return bytes.empty();
}

bool Connection::wait(std::chrono::milliseconds duration)
{
    const auto end = std::chrono::steady_clock::now() + duration;
    while (!stopping && std::chrono::steady_clock::now() < end) {
        if (readable(socket, std::min(poll_step, duration))) {
            char byte;
            // Peeking leaves the byte unread. Zero means the client closed and a negative value an
            // error, while a byte means it is still there.
            if (::recv(native(socket), &byte, 1, MSG_PEEK) <= 0)
                return false;
            // Unread data keeps the socket readable, so without this pause the loop would spin.
            std::this_thread::sleep_for(poll_step);
        }
    }
    return !stopping;
}

void Connection::reset()
{
    // Lingering for zero seconds makes the later close send a reset and drop unsent data. The
    // close itself happens in serve(), after the handler returns.
    const linger abort_on_close{1, 0};
    ::setsockopt(native(socket), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort_on_close),
                 sizeof abort_on_close);
}

LoopbackServer::LoopbackServer(Handler handler, bool record)
    : handler(std::move(handler)), record(record), listener(bound_loopback_socket())
{
    ::listen(native(listener), 16);
    bound_port = port_of(listener);
    // Started last, because serve() uses the listener and the other members at once.
    thread = std::thread([this] { serve(); });
}

LoopbackServer::~LoopbackServer()
{
    // The order matters: the flag ends the loops, the join waits for the thread, and only then may
    // the listener it polls be closed.
    stopping = true;
    thread.join();
    close_socket(native(listener));
}

std::vector<Request> LoopbackServer::requests() const
{
    // The server thread may be adding a request meanwhile, so the caller gets a copy made under
    // the lock.
    const std::lock_guard lock(requests_mutex);
    return received;
}

void LoopbackServer::serve()
{
    while (!stopping) {
        if (!readable(listener, poll_step))
            continue;
        const native_socket socket = accept_connection(native(listener));
        if (socket == invalid_socket)
            continue;
        answer(static_cast<socket_handle>(socket));
        close_socket(socket);
    }
}

void LoopbackServer::answer(socket_handle socket)
{
    std::string head;
    char buffer[4096];
    // The head may arrive in several parts; searching all of it finds a blank line split between
    // two reads.
    while (!stopping && head.find("\r\n\r\n") == std::string::npos) {
        if (!readable(socket, poll_step))
            continue;
        const auto got = ::recv(native(socket), buffer, sizeof buffer, 0);
        // A client that leaves before finishing its head is neither recorded nor passed to the
        // handler.
        if (got <= 0)
            return;
        head.append(buffer, static_cast<std::size_t>(got));
    }
    if (stopping)
        return;
    const Request request = parse_request(head);
    // Recorded before the handler replies, so a test that has its answer also finds the request in
    // requests().
    if (record) {
        const std::lock_guard lock(requests_mutex);
        received.push_back(request);
    }
    Connection connection(socket, stopping);
    handler(connection, request);
}

std::string http_response(int status, std::string_view body, std::string_view content_type)
{
    // Content-Length counts the bytes of the body: "{}" gives 2.
    return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: " + std::string(content_type)
           + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + std::string(body);
}

LoopbackServer::Handler serve_paths(std::map<std::string, std::string> responses)
{
    // The map moves into the handler, which therefore depends on nothing of the caller's. Paths
    // match exactly, query string included.
    return [responses = std::move(responses)](Connection& connection, const Request& request) {
        const auto found = responses.find(request.path);
        connection.send(found != responses.end()
                            ? found->second
                            : http_response(404, "<html><body>Not found</body></html>", "text/html"));
    };
}

int closed_port()
{
    const socket_handle socket = bound_loopback_socket();
    const int port = port_of(socket);
    close_socket(native(socket));
    return port;
}

StalledListener::StalledListener() : listener(bound_loopback_socket())
{
    ::listen(native(listener), 0);
    bound_port = port_of(listener);
    const sockaddr_in address = loopback_address(bound_port);
    // Connections that fill the accept queue; later ones wait for ever.
    for (int filler = 0; filler < 4; ++filler) {
        const native_socket socket = new_socket();
        // Once the queue is full a blocking connect() would hang here in the constructor.
        make_nonblocking(socket);
        ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        // Kept open until the destructor, so that they go on occupying the queue.
        queued.push_back(static_cast<socket_handle>(socket));
    }
    // Gives the connections time to reach the queue before the test makes its own.
    std::this_thread::sleep_for(50ms);
}

StalledListener::~StalledListener()
{
    for (const socket_handle socket : queued)
        close_socket(native(socket));
    close_socket(native(listener));
}
