#include "readers/failures.h"
#include "readers/http_client.h"

#include "loopback_server.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

const Headers user_agent{{"User-Agent", "Mozilla/5.0 (Windows NT 10.0; Win64; x64)"}};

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

TEST(CurlHttpClient, ReturnsBodyAndContentTypeWhateverTheStatus)
{
    LoopbackServer server(serve_paths({{"/status-json.xsl", http_response(404, R"({"a":1})", "application/json")}}));
    const HttpResponse response = CurlHttpClient().get(address(server), user_agent, 5s);
    EXPECT_EQ(response.body, R"({"a":1})");
    EXPECT_EQ(response.content_type, "application/json");
}

TEST(CurlHttpClient, SendsTheUserAgentAsItsOnlyHeaderOfItsOwn)
{
    LoopbackServer server(serve_paths({}));
    CurlHttpClient().get(address(server), user_agent, 5s);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/status-json.xsl");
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

TEST(CurlHttpClient, MalformedAddressIsOtherFailure)
{
    EXPECT_THROW(CurlHttpClient().get("http://:8000/status-json.xsl", user_agent, 5s), OtherFailure);
}

TEST(CurlHttpClient, TooLargeBodyIsOtherFailure)
{
    const std::string large(CurlHttpClient::max_body_bytes + 1, 'x');
    LoopbackServer server(serve_paths({{"/status-json.xsl", http_response(200, large)}}));
    EXPECT_THROW(CurlHttpClient().get(address(server), user_agent, 5s), OtherFailure);
}

// Servers that hold the request open must not hold the caller past the limit.
struct SlowServerCase
{
    const char* name;
    LoopbackServer::Handler handler;
};

void PrintTo(const SlowServerCase& row, std::ostream* out)
{
    *out << row.name;
}

class SlowServer : public testing::TestWithParam<SlowServerCase>
{
};

TEST_P(SlowServer, EndsAsOtherFailureWithinTheLimit)
{
    LoopbackServer server(GetParam().handler);
    const auto took = timed([&] { EXPECT_THROW(CurlHttpClient().get(address(server), user_agent, 1s), OtherFailure); });
    EXPECT_GE(took, 900ms);
    EXPECT_LE(took, 1500ms);
}

INSTANTIATE_TEST_SUITE_P(
    Handlers, SlowServer,
    testing::Values(
        SlowServerCase{"never_answers", [](Connection& connection, const Request&) { connection.wait(30s); }},
        SlowServerCase{"drips_bytes",
                       [](Connection& connection, const Request&) {
                           connection.send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
                           while (connection.send("x") && connection.wait(100ms)) {
                           }
                       }},
        SlowServerCase{"never_stops_sending", [](Connection& connection, const Request&) {
                           connection.send("HTTP/1.1 200 OK\r\n\r\n");
                           const std::string chunk(1000, 'x');
                           while (connection.send(chunk) && connection.wait(1ms)) {
                           }
                       }}),
    [](const testing::TestParamInfo<SlowServerCase>& info) { return std::string(info.param.name); });

} // namespace
