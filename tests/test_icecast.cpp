#include "readers/failures.h"
#include "readers/icecast.h"

#include "fake_http_client.h"

#include <gtest/gtest.h>

namespace {

std::string summary(const std::string& oyentes, const std::string& max_oyentes, const std::string& inicio,
                    const std::string& titulo = "No disponible")
{
    return "🌐 Servidor: radio.example:8000\n"
           "👥 Oyentes Actuales: "
           + oyentes + "\n📈 Máximo Oyentes: " + max_oyentes + "\n🕒 Inicio Transmisión: " + inicio
           + "\n🎵 Sonando: " + titulo;
}

struct SummaryCase
{
    const char* name;
    std::string body;
    std::string expected; // empty: an other failure
};

void PrintTo(const SummaryCase& row, std::ostream* out)
{
    *out << row.name;
}

class IcecastSummary : public testing::TestWithParam<SummaryCase>
{
};

TEST_P(IcecastSummary, GivesWholeSummaryOrOtherFailure)
{
    const SummaryCase& row = GetParam();
    if (row.expected.empty()) {
        EXPECT_THROW(icecast_reading(row.body, "radio.example", "8000"), OtherFailure);
    } else {
        EXPECT_EQ(icecast_reading(row.body, "radio.example", "8000").summary, row.expected);
    }
}

const std::string stock_icecast_24 = R"({"icestats":{"admin":"icemaster@localhost","host":"localhost",
"location":"Earth","server_id":"Icecast 2.4.4","server_start":"Tue, 15 Dec 2026 06:00:00 +0000",
"server_start_iso8601":"2026-12-15T06:00:00+0000","source":{"audio_info":"bitrate=128","genre":"various",
"listener_peak":4,"listeners":2,"listenurl":"http://localhost:8000/stream.mp3","server_description":"x",
"server_name":"Radio","server_type":"audio/mpeg","stream_start":"Tue, 15 Dec 2026 06:01:00 +0000",
"stream_start_iso8601":"2026-12-15T06:01:00+0000","title":"Canci&#243;n &#8211; Autor","dummy":null}}})";

INSTANTIATE_TEST_SUITE_P(
    Bodies, IcecastSummary,
    testing::Values(
        SummaryCase{"one_source",
                    R"({"icestats":{"source":{"listeners":5,"max_listeners":100,"server_start":"Mon, 14 Dec 2026",
                        "title":"Song"}}})",
                    summary("5", "100", "Mon, 14 Dec 2026", "Song")},
        SummaryCase{
            "source_array_uses_the_first_source",
            R"({"icestats":{"source":[{"listeners":3,"max_listeners":100},{"listeners":9,"server_start":"x"}]}})",
            summary("3", "100", "No disponible")},
        SummaryCase{"no_source_falls_back_to_server_listeners", R"({"icestats":{"listeners":7}})",
                    summary("7", "No disponible", "No disponible")},
        SummaryCase{"empty_source_array_falls_back_to_server_listeners", R"({"icestats":{"listeners":7,"source":[]}})",
                    summary("7", "No disponible", "No disponible")},
        SummaryCase{"empty_object", "{}", summary("No disponible", "No disponible", "No disponible")},
        SummaryCase{"empty_icestats", R"({"icestats":{}})", summary("No disponible", "No disponible", "No disponible")},
        SummaryCase{"null_member_is_shown_not_replaced", R"({"icestats":{"listeners":7,"source":{"listeners":null}}})",
                    summary("null", "No disponible", "No disponible")},
        SummaryCase{"stock_icecast_24_answer", stock_icecast_24,
                    summary("2", "No disponible", "Tue, 15 Dec 2026 06:01:00 +0000", "Canción – Autor")},
        SummaryCase{"start_of_the_source_wins_over_the_others",
                    R"({"icestats":{"server_start":"s","source":{"server_start":"a","stream_start":"b"}}})",
                    summary("No disponible", "No disponible", "a")},
        SummaryCase{"start_falls_back_to_the_stream_start",
                    R"({"icestats":{"server_start":"s","source":[{"stream_start":"b"}]}})",
                    summary("No disponible", "No disponible", "b")},
        SummaryCase{"start_falls_back_to_the_server_start_without_a_source",
                    R"({"icestats":{"server_start":"s","listeners":1}})", summary("1", "No disponible", "s")},
        SummaryCase{"present_null_start_is_shown_not_passed_over",
                    R"({"icestats":{"server_start":"s","source":{"server_start":null,"stream_start":"b"}}})",
                    summary("No disponible", "No disponible", "null")},
        SummaryCase{"other_json_values_as_compact_text",
                    R"({"icestats":{"source":{"listeners":12.5,"max_listeners":[1, 2],"server_start":{"a" : 1},
                        "title":true}}})",
                    summary("12.5", "[1,2]", "{\"a\":1}", "true")},
        SummaryCase{"whole_numbers_of_64_bits",
                    R"({"icestats":{"source":{"listeners":18446744073709551615,"max_listeners":-9223372036854775808,
                        "server_start":false,"title":null}}})",
                    summary("18446744073709551615", "-9223372036854775808", "false", "null")},
        SummaryCase{"source_null_is_other_failure", R"({"icestats":{"source":null}})", ""},
        SummaryCase{"source_string_is_other_failure", R"({"icestats":{"source":"x"}})", ""},
        SummaryCase{"first_source_not_an_object_is_other_failure", R"({"icestats":{"source":[1]}})", ""},
        SummaryCase{"icestats_not_an_object_is_other_failure", R"({"icestats":[]})", ""},
        SummaryCase{"top_level_array_is_other_failure", "[]", ""},
        SummaryCase{"markup_body_is_other_failure", "<html><body><h1>404 Not Found</h1></body></html>", ""},
        SummaryCase{"invalid_json_of_a_starting_server_is_other_failure",
                    R"({"icestats":"server_start":"x","dummy":null}})", ""},
        SummaryCase{"empty_body_is_other_failure", "", ""},
        SummaryCase{"number_out_of_range_is_other_failure", R"({"icestats":{"listeners":1e400}})", ""}),
    [](const testing::TestParamInfo<SummaryCase>& info) { return std::string(info.param.name); });

TEST(IcecastSummary, DeeplyNestedValueIsShownInShortWithoutCrashing)
{
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    EXPECT_EQ(icecast_reading(R"({"icestats":{"source":{"listeners":)" + deep + "}}}", "radio.example", "8000").summary,
              summary("[…]", "No disponible", "No disponible"));
}

// The figures kept over time and the stream's state, from the same parse as the summary.
TEST(IcecastReading, GivesEverySourcesListenersAndWhetherAnyStreams)
{
    struct Case
    {
        const char* name;
        std::string body;
        std::optional<std::int64_t> listeners;
        std::vector<SourceListeners> sources;
        bool on_air;
    };
    const Case cases[] = {
        {"two mounts by their paths",
         R"({"icestats":{"source":[{"listeners":30,"listenurl":"http://radio.example:8000/live.mp3","stream_start":"a"},
             {"listeners":20,"listenurl":"http://radio.example:8000/live.aac","stream_start":"b"}]}})",
         30,
         {{"/live.mp3", 30}, {"/live.aac", 20}},
         true},
        {"a source without listen address by its position",
         R"({"icestats":{"source":[{"listeners":"4"},{"listeners":2,"stream_start":"b"}]}})",
         4,
         {{"fuente 1", 4}, {"fuente 2", 2}},
         true},
        {"a source's listeners that are no whole number are left out",
         R"({"icestats":{"source":[{"listeners":1.5,"stream_start":"a"},{"listeners":null},{"listeners":3}]}})",
         std::nullopt,
         {{"fuente 3", 3}},
         true},
        {"a mount without its encoder is off air",
         R"({"icestats":{"source":{"listeners":0,"listenurl":"http://radio.example:8000/live.mp3"}}})",
         0,
         {{"/live.mp3", 0}},
         false},
        {"no source at all is off air, the server's listeners shown", R"({"icestats":{"listeners":7}})", 7, {}, false},
        {"negative and huge figures are no figures",
         R"({"icestats":{"source":[{"listeners":-1,"stream_start":"a"},{"listeners":1000000001}]}})",
         std::nullopt,
         {},
         true},
    };
    for (const Case& row : cases) {
        const Reading reading = icecast_reading(row.body, "radio.example", "8000");
        EXPECT_EQ(reading.listeners, row.listeners) << row.name;
        EXPECT_EQ(reading.unique, std::nullopt) << row.name;
        EXPECT_EQ(reading.sources, row.sources) << row.name;
        EXPECT_EQ(reading.on_air, row.on_air) << row.name;
    }
}

// Two mounts listed against their importance: the named one is followed
// wherever it is, and the whole server stays in the sources.
const std::string two_mounts = R"({"icestats":{"server_start":"ayer","source":[
{"listeners":1,"listener_peak":2,"listenurl":"http://radio.example:8000/aaa-prueba.ogg","stream_start":"lunes",
 "title":"Prueba","max_listeners":10},
{"listeners":17,"listener_peak":25,"listenurl":"http://radio.example:8000/radio.mp3","stream_start":"martes",
 "title":"Canci&#243;n","max_listeners":100}]}})";

// The same server after the main mount's encoder left.
const std::string main_mount_gone = R"({"icestats":{"server_start":"ayer","source":[
{"listeners":1,"listener_peak":2,"listenurl":"http://radio.example:8000/aaa-prueba.ogg","stream_start":"lunes",
 "title":"Prueba"}]}})";

TEST(IcecastReading, FollowsTheNamedMountWhereverItIsListed)
{
    struct Case
    {
        const char* name;
        std::string body;
        std::string mount;
        std::string summary;
        std::optional<std::int64_t> listeners;
        bool on_air;
        std::optional<std::string> song;
        std::optional<std::int64_t> server_peak;
        std::optional<std::string> stream_start;
    };
    const Case cases[] = {
        {"the named mount listed second", two_mounts, "/radio.mp3", summary("17", "100", "martes", "Canción"), 17, true,
         "Canción", 25, "martes"},
        {"the named mount listed first", two_mounts, "/aaa-prueba.ogg", summary("1", "10", "lunes", "Prueba"), 1, true,
         "Prueba", 2, "lunes"},
        {"without a mount the first source", two_mounts, "", summary("1", "10", "lunes", "Prueba"), 1, true, "Prueba",
         2, "lunes"},
        {"a mount the server does not list reads as no source", main_mount_gone, "/radio.mp3",
         summary("No disponible", "No disponible", "ayer"), std::nullopt, false, std::nullopt, std::nullopt,
         std::nullopt},
        {"a mount gone is no source even when the server counts listeners",
         R"({"icestats":{"listeners":4,"source":{"listeners":4,"listenurl":"http://h:8000/b.mp3","stream_start":"x"}}})",
         "/a.mp3", summary("4", "No disponible", "No disponible"), 4, false, std::nullopt, std::nullopt, std::nullopt},
        {"without a mount any source streaming is on air", main_mount_gone, "",
         summary("1", "No disponible", "lunes", "Prueba"), 1, true, "Prueba", 2, "lunes"},
        {"a mount is matched on the whole last name",
         R"({"icestats":{"source":[{"listeners":5,"listenurl":"http://h:8000/xradio.mp3","stream_start":"x"}]}})",
         "/radio.mp3", summary("No disponible", "No disponible", "No disponible"), std::nullopt, false, std::nullopt,
         std::nullopt, std::nullopt},
        {"an exact path wins over one that ends in the mount",
         R"({"icestats":{"source":[{"listeners":5,"listenurl":"http://h:8000/relay/radio.mp3","stream_start":"x"},
             {"listeners":6,"listenurl":"http://h:8000/radio.mp3","stream_start":"y"}]}})",
         "/radio.mp3", summary("6", "No disponible", "y"), 6, true, std::nullopt, std::nullopt, "y"},
        {"a proxy's longer path ends in the mount",
         R"({"icestats":{"source":{"listeners":5,"listenurl":"https://h/icecast/radio.mp3","stream_start":"x"}}})",
         "/radio.mp3", summary("5", "No disponible", "x"), 5, true, std::nullopt, std::nullopt, "x"},
        {"a mount left by its encoder is listed without a stream start",
         R"({"icestats":{"source":[{"listeners":0,"listenurl":"http://h:8000/radio.mp3","title":"t"},
             {"listeners":2,"listenurl":"http://h:8000/aaa.ogg","stream_start":"x"}]}})",
         "/radio.mp3", summary("0", "No disponible", "No disponible", "t"), 0, false, "t", std::nullopt, std::nullopt},
        {"sources that are no objects are passed over when a mount is named",
         R"({"icestats":{"source":[1,{"listeners":3,"listenurl":"http://h:8000/radio.mp3","stream_start":"x"}]}})",
         "/radio.mp3", summary("3", "No disponible", "x"), 3, true, std::nullopt, std::nullopt, "x"},
    };
    for (const Case& row : cases) {
        const Reading reading = icecast_reading(row.body, "radio.example", "8000", row.mount);
        EXPECT_EQ(reading.summary, row.summary) << row.name;
        EXPECT_EQ(reading.listeners, row.listeners) << row.name;
        EXPECT_EQ(reading.on_air, row.on_air) << row.name;
        EXPECT_EQ(reading.song, row.song) << row.name;
        EXPECT_EQ(reading.server_peak, row.server_peak) << row.name;
        EXPECT_EQ(reading.stream_start, row.stream_start) << row.name;
    }
    const std::vector<SourceListeners> whole_server{{"/aaa-prueba.ogg", 1}, {"/radio.mp3", 17}};
    EXPECT_EQ(icecast_reading(two_mounts, "radio.example", "8000", "/radio.mp3").sources, whole_server);
    EXPECT_THROW(icecast_reading(R"({"icestats":{"source":null}})", "radio.example", "8000", "/radio.mp3"),
                 OtherFailure);
}

TEST(CharacterReferences, DecodesNumericAndNamedReferencesOnly)
{
    const std::pair<std::string, std::string> cases[] = {
        {"Canci&#243;n &#8211; Autor", "Canción – Autor"},
        {"&#x1F3B5;&#X41;", "🎵A"},
        {"Rock &amp; Roll &lt;live&gt; &quot;a&quot; &apos;b&apos;", "Rock & Roll <live> \"a\" 'b'"},
        {"&nbsp; &#; &#x; &#0; &#xD800; &#x110000; &#12a; & ;", "&nbsp; &#; &#x; &#0; &#xD800; &#x110000; &#12a; & ;"},
        {"&&amp;", "&&"},
        {"fin &#65", "fin &#65"},
    };
    for (const auto& [text, decoded] : cases)
        EXPECT_EQ(decode_character_references(text), decoded) << text;
}

TEST(ReadIcecast, AsksTheStatusDocumentOfCleanedHostAndPort)
{
    FakeHttpClient client([](const std::string&) { return HttpResponse{R"({"icestats":{"listeners":1}})", ""}; });
    EXPECT_EQ(read_icecast(client, "radio.example", "8000", "", {}).summary,
              summary("1", "No disponible", "No disponible"));
    EXPECT_EQ(client.asked, std::vector<std::string>{"http://radio.example:8000/status-json.xsl"});
}

TEST(ReadIcecast, AnErrorPageKeepsItsStatusInTheFailure)
{
    FakeHttpClient client([](const std::string&) {
        return HttpResponse{"<html>Bad Gateway</html>", "text/html", 502};
    });
    try {
        read_icecast(client, "radio.example", "8000", "/radio.mp3", {});
        ADD_FAILURE() << "an error page was read";
    } catch (const OtherFailure& failure) {
        EXPECT_EQ(failure.http_status(), 502);
        EXPECT_STREQ(failure.what(), "la respuesta no es JSON válido (byte 1); el servidor respondió HTTP 502");
    }
    EXPECT_EQ(client.asked, std::vector<std::string>{"http://radio.example:8000/status-json.xsl"});
}

TEST(ReadIcecast, PassesConnectionFailuresThrough)
{
    FakeHttpClient client([](const std::string&) -> HttpResponse { throw ConnectionFailure("refused"); });
    EXPECT_THROW(read_icecast(client, "radio.example", "8000", "", {}), ConnectionFailure);
}

} // namespace
