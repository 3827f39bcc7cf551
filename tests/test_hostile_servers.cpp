// Servers that answer badly, or maliciously, end every refresh as an other
// failure within the reader's time limit.
#include "readers/failures.h"
#include "readers/icecast.h"
#include "readers/readers.h"

#include "loopback_server.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace std::chrono_literals;

// A way for a server to answer, with the name its test gets. GoogleTest wants such names to be
// unique in the suite and made of letters, digits and underscores.
struct HostileCase
{
    const char* name;
    LoopbackServer::Handler handler;
};

// GoogleTest finds this through the namespace of its argument, so it has to stay beside
// HostileCase; without it a failing row would be printed as raw bytes.
void PrintTo(const HostileCase& row, std::ostream* out)
{
    *out << row.name;
}

class HostileServer : public testing::TestWithParam<HostileCase>
{
};

TEST_P(HostileServer, EndsAsOtherFailureWithinTheLimit)
{
    LoopbackServer server(GetParam().handler);
    CurlHttpClient client;
    const auto start = std::chrono::steady_clock::now();
    // A normal return or an unrelated exception type fails here, but the test still goes on to
    // check the time.
    EXPECT_THROW(read_icecast(client, "127.0.0.1", std::to_string(server.port()), request_headers()), OtherFailure);
    EXPECT_LE(std::chrono::steady_clock::now() - start, 5500ms);
}

std::string garbage(std::size_t size)
{
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::string bytes(size, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(random());
    return bytes;
}

LoopbackServer::Handler sends(std::string answer)
{
    // The handler owns the answer, so a client that follows a redirect back to the same path gets
    // it again.
    return [answer = std::move(answer)](Connection& connection, const Request&) { connection.send(answer); };
}

INSTANTIATE_TEST_SUITE_P(
    Answers, HostileServer,
    testing::Values(
        HostileCase{"redirect_loop", sends("HTTP/1.1 302 Found\r\nLocation: /status-json.xsl\r\nContent-Length: 0\r\n\r\n")},
        HostileCase{"redirect_to_other_protocol",
                    sends("HTTP/1.1 302 Found\r\nLocation: file:///etc/passwd\r\nContent-Length: 0\r\n\r\n")},
        HostileCase{"headers_of_several_mib",
                    sends("HTTP/1.1 200 OK\r\nX-Pad: " + std::string(6 << 20, 'a') + "\r\n\r\n{}")},
        HostileCase{"reset_in_the_middle_of_the_body",
                    [](Connection& connection, const Request&) {
                        // The length promises 1000 bytes, of which 24 are sent before the
                        // connection is broken.
                        connection.send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n{\"icestats\":{\"listeners\"");
                        // The pause lets those bytes arrive before the reset, which could
                        // otherwise discard them unread.
                        connection.wait(50ms);
                        connection.reset();
                    }},
        HostileCase{"binary_garbage", sends("HTTP/1.1 200 OK\r\nContent-Length: 4096\r\n\r\n" + garbage(4096))},
        HostileCase{"gzip_declared_garbage",
                    sends("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 512\r\n\r\n" + garbage(512))},
        HostileCase{"no_status_line_but_audio",
                    [](Connection& connection, const Request&) {
                        // ICY stands where HTTP/1.1 belongs, and the audio goes on until send() or
                        // wait() returns false.
                        connection.send("ICY 200 OK\r\nicy-name: Radio\r\nicy-metaint: 16000\r\n\r\n");
                        const std::string audio = garbage(16000);
                        while (connection.send(audio) && connection.wait(1ms)) {
                        }
                    }}),
    [](const testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

} // namespace
