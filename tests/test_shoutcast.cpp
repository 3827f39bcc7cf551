#include "readers/failures.h"
#include "readers/readers.h"
#include "readers/shoutcast.h"

#include "fake_http_client.h"
#include "loopback_server.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

const std::string json_path = "/stats?sid=1&json=1";
const std::string status_line_path = "/7.html";

std::string summary(const std::string& port, const std::string& oyentes, const std::string& max_oyentes,
                    const std::string& unique, const std::string& cancion)
{
    return "🌐 Servidor: 127.0.0.1:" + port + "\n👥 Oyentes Actuales: " + oyentes + "\n📈 Máximo Oyentes: " + max_oyentes
           + "\n👤 Oyentes Únicos: " + unique + "\n🎵 Sonando: " + cancion;
}

std::string json_answer(const std::string& body)
{
    return http_response(200, body, "application/json");
}

std::string page(const std::string& body, const std::string& content_type = "text/html")
{
    return http_response(200, body, content_type);
}

const std::string not_found = http_response(404, "<html><body><h1>404 Not Found</h1></body></html>", "text/html");

struct ShoutcastCase
{
    const char* name;
    std::string statistics;           // raw answer to the JSON statistics
    std::string status_line;          // raw answer to "/7.html"; empty when it must not be asked
    std::vector<std::string> figures; // oyentes, max, unique, cancion; empty for an other failure
};

void PrintTo(const ShoutcastCase& row, std::ostream* out)
{
    *out << row.name;
}

class ShoutcastReader : public testing::TestWithParam<ShoutcastCase>
{
};

TEST_P(ShoutcastReader, ReadsStatisticsOrStatusLine)
{
    const ShoutcastCase& row = GetParam();
    std::map<std::string, std::string> answers{{json_path, row.statistics}};
    if (!row.status_line.empty())
        answers[status_line_path] = row.status_line;
    LoopbackServer server(serve_paths(answers));
    CurlHttpClient client;
    const std::string port = std::to_string(server.port());

    if (row.figures.empty()) {
        EXPECT_THROW(read_shoutcast(client, "127.0.0.1", port, "", request_headers()), OtherFailure);
    } else {
        const auto& f = row.figures;
        EXPECT_EQ(read_shoutcast(client, "127.0.0.1", port, "", request_headers()).summary,
                  summary(port, f[0], f[1], f[2], f[3]));
    }

    std::vector<std::string> asked;
    for (const Request& request : server.requests()) {
        asked.push_back(request.path);
        EXPECT_EQ(request.headers.at("user-agent"), "Mozilla/5.0 (Windows NT 10.0; Win64; x64)");
    }
    const std::vector<std::string> expected_paths =
        row.status_line.empty() ? std::vector{json_path} : std::vector{json_path, status_line_path};
    EXPECT_EQ(asked, expected_paths);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ShoutcastReader,
    testing::Values(
        ShoutcastCase{"lower_case_keys_and_no_status_line",
                      json_answer(R"({"currentlisteners":12,"maxlisteners":100,"uniquelisteners":10,
                                      "songtitle":"Canción, en vivo"})"),
                      "",
                      {"12", "100", "10", "Canción, en vivo"}},
        ShoutcastCase{"capital_keys_only_with_spaced_unique_key",
                      json_answer(R"({"CURRENTLISTENERS":3,"MAXLISTENERS":50,"UNIQUE LISTENERS":2,"SONGTITLE":"X"})"),
                      "",
                      {"3", "50", "2", "X"}},
        ShoutcastCase{"unique_key_without_space_is_not_read",
                      json_answer(R"({"CURRENTLISTENERS":3,"MAXLISTENERS":50,"UNIQUELISTENERS":2})"),
                      "",
                      {"3", "50", "No disponible", "No disponible"}},
        ShoutcastCase{"lower_case_key_wins_even_when_null",
                      json_answer(R"({"currentlisteners":null,"CURRENTLISTENERS":5,"maxlisteners":7,"MAXLISTENERS":8,
                                      "songtitle":1.5,"SONGTITLE":"no"})"),
                      "",
                      {"null", "7", "No disponible", "1.5"}},
        ShoutcastCase{"json_array_falls_back_to_status_line",
                      json_answer("[1,2]"),
                      page("<html><body>12,1,30,100,10,128,Canción</body></html>"),
                      {"12", "100", "10", "Canción"}},
        ShoutcastCase{"non_json_404_falls_back_to_status_line",
                      not_found,
                      page("\r\n 4,1,30,60,3,128,Título \r\n"),
                      {"4", "60", "3", "Título"}},
        ShoutcastCase{"title_with_commas_is_kept_whole",
                      not_found,
                      page("12,1,30,100,10,128,Uno, dos, tres"),
                      {"12", "100", "10", "Uno, dos, tres"}},
        ShoutcastCase{"tag_spanning_two_lines_stays",
                      not_found,
                      page("<b\nx>12,1,30,100,10,128,T</body>"),
                      {"<b\nx>12", "100", "10", "T"}},
        ShoutcastCase{
            "latin1_title_without_charset", not_found, page("1,1,1,2,3,128,Canci\xF3n"), {"1", "2", "3", "Canción"}},
        ShoutcastCase{
            "utf8_title_without_charset", not_found, page("1,1,1,2,3,128,Canci\xC3\xB3n"), {"1", "2", "3", "Canción"}},
        ShoutcastCase{"charset_named_by_the_server_is_used",
                      not_found,
                      page("1,1,1,2,3,128,Canci\xF3n", "text/html; charset=\"ISO-8859-1\""),
                      {"1", "2", "3", "Canción"}},
        ShoutcastCase{"fewer_than_seven_pieces_is_other_failure", not_found, page("12,1,30,100,10,128"), {}},
        ShoutcastCase{"wrong_kind_of_server_is_other_failure", not_found, not_found, {}}),
    [](const testing::TestParamInfo<ShoutcastCase>& info) { return std::string(info.param.name); });

// The figures kept over time and the stream's state, from the answer the summary was read from.
TEST(ShoutcastReading, GivesWholeFiguresAndTheStreamStatus)
{
    struct Case
    {
        const char* name;
        std::string statistics; // empty: not JSON, so the status line is read
        std::string status_line;
        std::optional<std::int64_t> listeners;
        std::optional<std::int64_t> unique;
        bool on_air;
    };
    const Case cases[] = {
        {"statistics streaming", R"({"currentlisteners":12,"uniquelisteners":10,"streamstatus":1})", "", 12, 10, true},
        {"statistics without a source", R"({"currentlisteners":0,"uniquelisteners":0,"streamstatus":0})", "", 0, 0,
         false},
        {"capital status key", R"({"CURRENTLISTENERS":"3","STREAMSTATUS":0})", "", 3, std::nullopt, false},
        {"no stream status is taken as on air", R"({"currentlisteners":"n/a"})", "", std::nullopt, std::nullopt, true},
        {"status line streaming", "", "12,1,30,100,10,128,T", 12, 10, true},
        {"status line without a source", "", "<body>0,0,30,100,0,0,</body>", 0, 0, false},
    };
    for (const Case& row : cases) {
        FakeHttpClient client([&](const std::string& url) {
            return url.ends_with("/7.html") ? HttpResponse{row.status_line, "text/html"}
                                            : HttpResponse{row.statistics, "application/json"};
        });
        const Reading reading = read_shoutcast(client, "radio.example", "8000", "", {});
        EXPECT_EQ(reading.listeners, row.listeners) << row.name;
        EXPECT_EQ(reading.unique, row.unique) << row.name;
        EXPECT_EQ(reading.on_air, row.on_air) << row.name;
        EXPECT_TRUE(reading.sources.empty()) << row.name;
    }
}

// The song the card shows and the server's own peak, kept with each refresh.
TEST(ShoutcastReading, GivesTheSongAndThePeakOfTheStream)
{
    struct Case
    {
        const char* name;
        std::string statistics; // empty: not JSON, so the status line is read
        std::string status_line;
        std::optional<std::string> song;
        std::optional<std::int64_t> server_peak;
    };
    const Case cases[] = {
        {"statistics", R"({"songtitle":"Canción, en vivo","peaklisteners":40})", "", "Canción, en vivo", 40},
        {"capital keys", R"({"SONGTITLE":"X","PEAKLISTENERS":"7"})", "", "X", 7},
        {"statistics without a song", R"({"peaklisteners":-3})", "", std::nullopt, std::nullopt},
        {"status line", "", "12,1,30,100,10,128,Uno, dos", "Uno, dos", 30},
        {"status line with an empty song", "", "0,0,30,100,0,0,", "", 30},
    };
    for (const Case& row : cases) {
        FakeHttpClient client([&](const std::string& url) {
            return url.ends_with("/7.html") ? HttpResponse{row.status_line, "text/html"}
                                            : HttpResponse{row.statistics, "application/json"};
        });
        const Reading reading = read_shoutcast(client, "radio.example", "8000", "", {});
        EXPECT_EQ(reading.song, row.song) << row.name;
        EXPECT_EQ(reading.server_peak, row.server_peak) << row.name;
    }
}

// A proxy's error page for both answers: the failure says the status line's HTTP error.
TEST(ShoutcastReader, AnErrorPageKeepsItsStatusInTheFailure)
{
    LoopbackServer server([](Connection& connection, const Request&) {
        connection.send(http_response(502, "<html><body>Bad Gateway</body></html>", "text/html"));
    });
    CurlHttpClient client;
    try {
        read_shoutcast(client, "127.0.0.1", std::to_string(server.port()), "/stream/2", request_headers());
        ADD_FAILURE() << "an error page was read";
    } catch (const OtherFailure& failure) {
        EXPECT_EQ(failure.http_status(), 502);
    }
    std::vector<std::string> asked;
    for (const Request& request : server.requests())
        asked.push_back(request.path);
    EXPECT_EQ(asked, (std::vector<std::string>{"/stats?sid=2&json=1", "/7.html?sid=2"}));
}

TEST(ShoutcastReader, UnreachableServerIsConnectionFailure)
{
    CurlHttpClient client;
    EXPECT_THROW(read_shoutcast(client, "127.0.0.1", std::to_string(closed_port()), "", request_headers()),
                 ConnectionFailure);
}

TEST(ShoutcastReader, SilentServerEndsWithinTwoLimits)
{
    LoopbackServer server([](Connection& connection, const Request&) { connection.wait(30s); });
    CurlHttpClient client;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(read_shoutcast(client, "127.0.0.1", std::to_string(server.port()), "", request_headers()),
                 OtherFailure);
    EXPECT_LE(std::chrono::steady_clock::now() - start, 9000ms);
    EXPECT_EQ(server.requests().size(), 2u);
}

} // namespace
