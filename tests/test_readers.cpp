#include "readers/readers.h"

#include "readers/ask.h"
#include "readers/failures.h"
#include "readers/icecast.h"
#include "readers/shoutcast.h"

#include "fake_http_client.h"

#include <gtest/gtest.h>

namespace {

TEST(CleanHost, RemovesSchemesAnywhereAndOuterSlashesOnly)
{
    const std::pair<std::string, std::string> cases[] = {
        {"radio.example", "radio.example"},
        {"https://radio.example/", "radio.example"},
        {"http://radio.example//", "radio.example"},
        {"//radio.example", "radio.example"},
        {"HTTP://radio.example", "HTTP://radio.example"},
        {"radio.example/live", "radio.example/live"},
        {"a http://b https://c", "a b c"},
        {"hthttp://tp://x", "http://x"},
        {"http://", ""},
        {"///", ""},
        {"radio.example:9000", "radio.example:9000"},
    };
    for (const auto& [typed, cleaned] : cases)
        EXPECT_EQ(clean_host(typed), cleaned) << typed;
}

TEST(StreamAddress, SplitsHostAndMountOfWhatAPlayerIsGiven)
{
    const std::pair<std::string, StreamAddress> cases[] = {
        {"radio.example.com", {"radio.example.com", ""}},
        {"radio.example.com/radio.mp3", {"radio.example.com", "/radio.mp3"}},
        {"http://radio.example.com/radio.mp3/", {"radio.example.com", "/radio.mp3"}},
        {"https://radio.example.com//", {"radio.example.com", ""}},
        {"radio.example.com//radio.mp3", {"radio.example.com", "/radio.mp3"}},
        {"radio.example.com/live/radio.ogg", {"radio.example.com", "/live/radio.ogg"}},
        {"radio.example.com/radio.mp3?nocache=1", {"radio.example.com", "/radio.mp3"}},
        {"radio.example.com/?type=http", {"radio.example.com", ""}},
        {"radio.example.com/Radio.MP3", {"radio.example.com", "/Radio.MP3"}},
        {"radio.example.com:8000/radio.mp3", {"radio.example.com:8000", "/radio.mp3"}},
        {"HTTP://radio.example.com/radio.mp3", {"HTTP:", "/radio.example.com/radio.mp3"}},
        {"radio.example.com/stream/2", {"radio.example.com", "/stream/2"}},
        {"http://", {"", ""}},
    };
    for (const auto& [typed, address] : cases)
        EXPECT_EQ(stream_address(typed), address) << typed;
}

// The key a refresh is kept and announced under: Shoutcast v2 follows only "/stream/N".
TEST(ServerKey, NamesTheStreamTheReaderFollows)
{
    struct Case
    {
        const char* tipo;
        const char* url;
        ServerKey key;
    };
    const Case cases[] = {
        {"Icecast", "https://radio.example/radio.mp3/", {"Icecast", "radio.example", "8000", "/radio.mp3"}},
        {"Icecast", "radio.example", {"Icecast", "radio.example", "8000", ""}},
        {"Icecast", "radio.example/stream/2", {"Icecast", "radio.example", "8000", "/stream/2"}},
        {"Shoutcast v2", "radio.example/stream/2", {"Shoutcast v2", "radio.example", "8000", "/stream/2"}},
        {"Shoutcast v2", "radio.example/stream/02/", {"Shoutcast v2", "radio.example", "8000", "/stream/2"}},
        {"Shoutcast v2", "radio.example/stream/1", {"Shoutcast v2", "radio.example", "8000", ""}},
        {"Shoutcast v2", "radio.example/stream/0", {"Shoutcast v2", "radio.example", "8000", ""}},
        {"Shoutcast v2", "radio.example/stream/x", {"Shoutcast v2", "radio.example", "8000", ""}},
        {"Shoutcast v2", "radio.example/;stream.mp3", {"Shoutcast v2", "radio.example", "8000", ""}},
        {"Shoutcast v2", "radio.example/stream/2/extra", {"Shoutcast v2", "radio.example", "8000", ""}},
    };
    for (const Case& row : cases)
        EXPECT_EQ(server_key(row.tipo, row.url, "8000"), row.key) << row.tipo << " " << row.url;
}

TEST(WholeNumber, IsAFigureFromZeroToABillionOnly)
{
    const std::pair<std::string, std::optional<std::int64_t>> cases[] = {
        {"0", 0},
        {"42", 42},
        {"1000000000", 1'000'000'000},
        {"1000000001", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"-1", std::nullopt},
        {"-0", std::nullopt},
        {"+1", std::nullopt},
        {"4 ", std::nullopt},
        {"", std::nullopt},
        {"n/a", std::nullopt},
    };
    for (const auto& [shown, figure] : cases)
        EXPECT_EQ(whole_number(shown), figure) << shown;
}

// How a refresh ended, from what the server's answers were.
TEST(AskServer, ClassifiesWhatCame)
{
    const auto answers = [](std::string body, int status) {
        return [body, status](const std::string&) { return HttpResponse{body, "text/html", status}; };
    };
    struct Case
    {
        const char* name;
        FakeHttpClient::Answer answer;
        Outcome outcome;
        std::optional<int> http_status;
        bool read;
        std::string failure;
    };
    const std::string on_air = R"({"icestats":{"source":{"listeners":3,"stream_start":"hoy"}}})";
    const std::string proxy_page = "<html><body>502 Bad Gateway</body></html>";
    const Case cases[] = {
        {"on air", answers(on_air, 200), Outcome::on_air, std::nullopt, true, ""},
        {"an error status with a status document is read", answers(on_air, 503), Outcome::on_air, std::nullopt, true,
         ""},
        {"without a source", answers(R"({"icestats":{}})", 200), Outcome::no_stream, std::nullopt, true, ""},
        {"no connection", [](const std::string&) -> HttpResponse { throw ConnectionFailure("conexión rechazada"); },
         Outcome::unreachable, std::nullopt, false, "conexión rechazada"},
        {"a proxy's error page", answers(proxy_page, 502), Outcome::unreadable, 502, false,
         "la respuesta no es JSON válido (byte 1); el servidor respondió HTTP 502"},
        {"no status document with a success status", answers(proxy_page, 200), Outcome::unreadable, std::nullopt, false,
         "la respuesta no es JSON válido (byte 1)"},
        {"a redirect's status is no error", answers("", 302), Outcome::unreadable, std::nullopt, false,
         "la respuesta no es JSON válido (byte 1)"},
        {"a time-out after connecting",
         [](const std::string&) -> HttpResponse { throw OtherFailure("sin respuesta completa en 5 s"); },
         Outcome::unreadable, std::nullopt, false, "sin respuesta completa en 5 s"},
        {"a transfer cut after an error status",
         [](const std::string&) -> HttpResponse { throw OtherFailure("la conexión se cortó", 504); },
         Outcome::unreadable, 504, false, "la conexión se cortó"},
    };
    for (const Case& row : cases) {
        FakeHttpClient client(row.answer);
        const ServerAnswer answer = ask_server(client, {"Icecast", "radio.example", "8000", ""}, 1234);
        EXPECT_EQ(answer.refresh.time_ms, 1234) << row.name;
        EXPECT_EQ(answer.refresh.outcome, row.outcome) << row.name;
        EXPECT_EQ(answer.refresh.http_status, row.http_status) << row.name;
        EXPECT_EQ(answer.summary.has_value(), row.read) << row.name;
        EXPECT_EQ(answer.failure, row.failure) << row.name;
    }
}

TEST(AskServer, AnUnknownTypeIsUnreadableWithoutARequest)
{
    FakeHttpClient client([](const std::string&) { return HttpResponse{}; });
    const ServerAnswer answer = ask_server(client, {"Shoutcast v1", "radio.example", "8000", ""}, 0);
    EXPECT_EQ(answer.refresh.outcome, Outcome::unreadable);
    EXPECT_EQ(answer.failure, "tipo de servidor desconocido: Shoutcast v1");
    EXPECT_TRUE(client.asked.empty());
}

// The request asks the status document on the host and port, never the path.
TEST(AskServer, AsksTheHostAndPortWithoutThePath)
{
    struct Case
    {
        const char* tipo;
        const char* url;
        std::vector<std::string> asked; // the statistics fail, so Shoutcast v2 asks both
    };
    const Case cases[] = {
        {"Icecast", "radio.example/radio.mp3", {"http://radio.example:8000/status-json.xsl"}},
        {"Shoutcast v2",
         "radio.example",
         {"http://radio.example:8000/stats?sid=1&json=1", "http://radio.example:8000/7.html"}},
        {"Shoutcast v2",
         "radio.example/stream/1/",
         {"http://radio.example:8000/stats?sid=1&json=1", "http://radio.example:8000/7.html"}},
        {"Shoutcast v2",
         "radio.example/stream/3",
         {"http://radio.example:8000/stats?sid=3&json=1", "http://radio.example:8000/7.html?sid=3"}},
        {"Shoutcast v2",
         "radio.example/live.mp3",
         {"http://radio.example:8000/stats?sid=1&json=1", "http://radio.example:8000/7.html"}},
    };
    for (const Case& row : cases) {
        FakeHttpClient client([](const std::string&) { return HttpResponse{"x", "text/html", 404}; });
        ask_server(client, server_key(row.tipo, row.url, "8000"), 0);
        EXPECT_EQ(client.asked, row.asked) << row.tipo << " " << row.url;
    }
}

TEST(ReaderFor, SelectsByExactTypeText)
{
    EXPECT_EQ(reader_for("Icecast"), &read_icecast);
    EXPECT_EQ(reader_for("Shoutcast v2"), &read_shoutcast);
    EXPECT_EQ(reader_for("icecast"), nullptr);
    EXPECT_EQ(reader_for("Shoutcast"), nullptr);
}

TEST(RequestHeaders, AreTheOneUserAgent)
{
    const Headers expected{{"User-Agent", "Mozilla/5.0 (Windows NT 10.0; Win64; x64)"}};
    EXPECT_EQ(request_headers(), expected);
}

} // namespace
