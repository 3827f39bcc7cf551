#include "readers/failures.h"
#include "readers/http_client.h"
#include "readers/icecast.h"
#include "readers/readers.h"

#include "loopback_server.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace std::chrono_literals;

// The test of the headers sent spells this text out again, so both have to change together.
const Headers user_agent{{"User-Agent", "Mozilla/5.0 (Windows NT 10.0; Win64; x64)"}};

// The path has to begin with a slash, as it follows the port directly.
std::string address(const LoopbackServer& server, const std::string& path = "/status-json.xsl")
{
    return "http://" + server.host_and_port() + path;
}

// Runs `request` and returns how long it took.
template <typename Request>
std::chrono::milliseconds timed(Request request)
{
    const auto start = std::chrono::steady_clock::now();
    request();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

TEST(CurlHttpClient, ReturnsBodyContentTypeAndStatusWhateverTheStatus)
{
    for (const int status : {200, 404, 502}) {
        LoopbackServer server(
            serve_paths({{"/status-json.xsl", http_response(status, R"({"a":1})", "application/json")}}));
        const HttpResponse response = CurlHttpClient().get(address(server), user_agent, 5s);
        EXPECT_EQ(response.body, R"({"a":1})");
        EXPECT_EQ(response.content_type, "application/json");
        EXPECT_EQ(response.status, status);
    }
}

// An error status that comes before the answer stops is kept in the failure.
TEST(CurlHttpClient, AnswerCutAfterAnErrorStatusKeepsTheStatus)
{
    LoopbackServer server([](Connection& connection, const Request&) {
        connection.send("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 1000\r\n\r\n<html>");
        connection.wait(30s);
    });
    try {
        CurlHttpClient().get(address(server), user_agent, 1s);
        ADD_FAILURE() << "the request did not fail";
    } catch (const OtherFailure& failure) {
        EXPECT_EQ(failure.http_status(), 503);
        EXPECT_TRUE(std::string(failure.what()).ends_with("; el servidor respondió HTTP 503")) << failure.what();
    }
}

TEST(CurlHttpClient, SendsTheUserAgentAsItsOnlyHeaderOfItsOwn)
{
    LoopbackServer server(serve_paths({}));
    CurlHttpClient().get(address(server), user_agent, 5s);
    const auto requests = server.requests();
    // Ends the test here if nothing was recorded, as requests[0] would then be out of range.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/status-json.xsl");
    // The whole map is compared, so one more header added by libcurl or by the client fails the
    // test.
    const std::map<std::string, std::string> expected{{"accept", "*/*"},
                                                      {"host", server.host_and_port()},
                                                      {"user-agent", "Mozilla/5.0 (Windows NT 10.0; Win64; x64)"}};
    EXPECT_EQ(requests[0].headers, expected);
}

TEST(CurlHttpClient, RefusedPortIsConnectionFailure)
{
    EXPECT_THROW(CurlHttpClient().get("http://127.0.0.1:" + std::to_string(closed_port()) + "/", user_agent, 5s),
                 ConnectionFailure);
}

TEST(CurlHttpClient, NoConnectionWithinTheLimitIsConnectionFailure)
{
    const StalledListener listener;
    const auto took = timed([&] {
        EXPECT_THROW(CurlHttpClient().get("http://127.0.0.1:" + std::to_string(listener.port()) + "/", user_agent, 1s),
                     ConnectionFailure);
    });
    // The limit of 1 s has to cover connecting too; the other 500 ms are slack.
    EXPECT_LE(took, 1500ms);
}

TEST(CurlHttpClient, MalformedAddressIsOtherFailure)
{
    // Nothing stands before the colon of the port, so there is no host to try and the failure is
    // not a ConnectionFailure.
    EXPECT_THROW(CurlHttpClient().get("http://:8000/status-json.xsl", user_agent, 5s), OtherFailure);
}

TEST(CurlHttpClient, TooLargeBodyIsOtherFailure)
{
    // One byte past the limit makes the smallest body that must be refused.
    const std::string large(CurlHttpClient::max_body_bytes + 1, 'x');
    LoopbackServer server(serve_paths({{"/status-json.xsl", http_response(200, large)}}));
    EXPECT_THROW(CurlHttpClient().get(address(server), user_agent, 5s), OtherFailure);
}

// A way for a server to answer, named for the test's output.
struct ServerCase
{
    const char* name;
    LoopbackServer::Handler handler;
};

void PrintTo(const ServerCase& row, std::ostream* out)
{
    *out << row.name;
}

// Makes the last part of a test's name for both suites; GoogleTest accepts letters, digits and
// underscores there and no duplicates within a suite.
std::string name_of(const testing::TestParamInfo<ServerCase>& info)
{
    return info.param.name;
}

// Servers that hold the request open must not hold the caller past the limit.
class SlowServer : public testing::TestWithParam<ServerCase>
{
};

TEST_P(SlowServer, EndsAsOtherFailureWithinTheLimit)
{
    LoopbackServer server(GetParam().handler);
    const auto took = timed([&] { EXPECT_THROW(CurlHttpClient().get(address(server), user_agent, 1s), OtherFailure); });
    // The lower bound shows that the client waited for the server and did not fail early for some
    // other reason.
    EXPECT_GE(took, 900ms);
    EXPECT_LE(took, 1500ms);
}

// In 1 s the drip brings about 10 of the 100000 bytes promised, so a timeout that starts again
// with each byte would not end it. The endless body comes at about 1000 bytes a millisecond at
// most, so max_body_bytes has to be above roughly 900,000, or the size would end the request
// before the lower bound.
INSTANTIATE_TEST_SUITE_P(
    Handlers, SlowServer,
    testing::Values(ServerCase{"never_answers", [](Connection& connection, const Request&) { connection.wait(30s); }},
                    ServerCase{"drips_bytes",
                               [](Connection& connection, const Request&) {
                                   connection.send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
                                   while (connection.send("x") && connection.wait(100ms)) {
                                   }
                               }},
                    ServerCase{"never_stops_sending",
                               [](Connection& connection, const Request&) {
                                   connection.send("HTTP/1.1 200 OK\r\n\r\n");
                                   const std::string chunk(1000, 'x');
                                   while (connection.send(chunk) && connection.wait(1ms)) {
                                   }
                               }}),
    name_of);

// Servers that answer badly, or maliciously, end a refresh as an other failure
// within the reader's time limit.
class HostileServer : public testing::TestWithParam<ServerCase>
{
};

TEST_P(HostileServer, EndsAsOtherFailureWithinTheLimit)
{
    LoopbackServer server(GetParam().handler);
    CurlHttpClient client;
    const auto took = timed([&] {
        EXPECT_THROW(read_icecast(client, "127.0.0.1", std::to_string(server.port()), "", request_headers()),
                     OtherFailure);
    });
    EXPECT_LE(took, 5500ms);
}

std::string garbage(std::size_t size)
{
    // Seeded alike on each run, so the garbage is the same bytes each time.
    std::mt19937 random(7);
    std::string bytes(size, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(random());
    return bytes;
}

LoopbackServer::Handler sends(std::string answer)
{
    return [answer = std::move(answer)](Connection& connection, const Request&) { connection.send(answer); };
}

// The lengths declared for the garbage are right, so it is the content and not a cut transfer that
// has to fail. The padding in the oversized header is 6 << 20 = 6,291,456 bytes long.
INSTANTIATE_TEST_SUITE_P(
    Answers, HostileServer,
    testing::Values(
        ServerCase{"redirect_loop",
                   sends("HTTP/1.1 302 Found\r\nLocation: /status-json.xsl\r\nContent-Length: 0\r\n\r\n")},
        ServerCase{"redirect_to_other_protocol",
                   sends("HTTP/1.1 302 Found\r\nLocation: file:///etc/passwd\r\nContent-Length: 0\r\n\r\n")},
        ServerCase{"headers_of_several_mib",
                   sends("HTTP/1.1 200 OK\r\nX-Pad: " + std::string(6 << 20, 'a') + "\r\n\r\n{}")},
        ServerCase{"reset_in_the_middle_of_the_body",
                   [](Connection& connection, const Request&) {
                       // Sends 24 of the 1000 bytes announced, so the JSON breaks off after its
                       // first key.
                       connection.send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n{\"icestats\":{\"listeners\"");
                       connection.wait(50ms);
                       connection.reset();
                   }},
        ServerCase{"binary_garbage", sends("HTTP/1.1 200 OK\r\nContent-Length: 4096\r\n\r\n" + garbage(4096))},
        ServerCase{"gzip_declared_garbage",
                   sends("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 512\r\n\r\n" + garbage(512))},
        ServerCase{"no_status_line_but_audio",
                   [](Connection& connection, const Request&) {
                       connection.send("ICY 200 OK\r\nicy-name: Radio\r\nicy-metaint: 16000\r\n\r\n");
                       const std::string audio = garbage(16000);
                       while (connection.send(audio) && connection.wait(1ms)) {
                       }
                   }}),
    name_of);

} // namespace
