// What a refresh costs next to its floor: the same fetch with bare libcurl, or
// the same document parsed by nlohmann::json alone. Prints each ratio at the end.
#include "readers/icecast.h"
#include "readers/readers.h"
#include "readers/shoutcast.h"

#include "loopback_server.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <map>

namespace {

const std::string icecast_document =
    R"({"icestats":{"server_start":"Tue, 15 Dec 2026 06:00:00 +0000","source":{"listeners":27,"max_listeners":100,)"
    R"("server_start":"Tue, 15 Dec 2026 06:00:00 +0000","title":"Manu Chao &#8211; Me gustas t&#250;"}}})";
const std::string status_line_page = "<html><body>27,1,41,100,19,128,Manu Chao - Me gustas tú</body></html>";

std::string thousand_sources()
{
    std::string document = R"({"icestats":{"listeners":1000,"source":[)";
    for (int source = 0; source < 1000; ++source) {
        document += (source ? "," : "") + std::string(R"({"listeners":)") + std::to_string(source)
                    + R"(,"max_listeners":100,"server_start":"Tue, 15 Dec 2026","title":"Song &#8211; )"
                    + std::to_string(source) + R"(","listenurl":"http://127.0.0.1:8000/m)" + std::to_string(source)
                    + R"(","genre":"various","bitrate":128})";
    }
    return document + "]}}";
}

LoopbackServer& server()
{
    const std::map<std::string, std::string> documents{
        {"/status-json.xsl", http_response(200, icecast_document)},
        {"/7.html", http_response(200, status_line_page, "text/html; charset=utf-8")},
    };
    static LoopbackServer instance(serve_paths(documents), false);
    return instance;
}

std::string port()
{
    return std::to_string(server().port());
}

std::size_t discard_body(char*, std::size_t size, std::size_t count, void* body)
{
    static_cast<std::string*>(body)->resize(static_cast<std::string*>(body)->size() + size * count);
    return size * count;
}

// The floor: one GET of the same address with libcurl and nothing else.
void bare_get(const std::string& url)
{
    CURL* curl = curl_easy_init();
    std::string body;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    if (curl_easy_perform(curl) != CURLE_OK)
        std::abort();
    curl_easy_cleanup(curl);
    benchmark::DoNotOptimize(body);
}

void BM_IcecastRefresh(benchmark::State& state)
{
    CurlHttpClient client;
    for (auto _ : state)
        benchmark::DoNotOptimize(read_icecast(client, "127.0.0.1", port(), "", request_headers()));
}

void BM_BareCurlGet(benchmark::State& state)
{
    const std::string url = "http://127.0.0.1:" + port() + "/status-json.xsl";
    for (auto _ : state)
        bare_get(url);
}

// The reader's own work on the same document, without the fetch.
void BM_IcecastSummaryOnly(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(icecast_reading(icecast_document, "127.0.0.1", "8000"));
}

void BM_ThousandSourcesSummary(benchmark::State& state)
{
    const std::string document = thousand_sources();
    for (auto _ : state)
        benchmark::DoNotOptimize(icecast_reading(document, "127.0.0.1", "8000"));
}

void BM_ThousandSourcesParseOnly(benchmark::State& state)
{
    const std::string document = thousand_sources();
    for (auto _ : state)
        benchmark::DoNotOptimize(nlohmann::json::parse(document));
}

// JSON statistics answered by a 404 page, so the reader falls back to "/7.html".
void BM_ShoutcastStatusLineRefresh(benchmark::State& state)
{
    CurlHttpClient client;
    for (auto _ : state)
        benchmark::DoNotOptimize(read_shoutcast(client, "127.0.0.1", port(), "", request_headers()));
}

void BM_TwoBareCurlGets(benchmark::State& state)
{
    const std::string base = "http://127.0.0.1:" + port();
    for (auto _ : state) {
        bare_get(base + "/stats?sid=1&json=1");
        bare_get(base + "/7.html");
    }
}

void BM_StatusLineOnly(benchmark::State& state)
{
    const HttpResponse page{status_line_page, "text/html; charset=utf-8"};
    for (auto _ : state)
        benchmark::DoNotOptimize(figures_from_status_line(page));
}

constexpr int repetitions = 5;
BENCHMARK(BM_IcecastRefresh)->Repetitions(repetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_BareCurlGet)->Repetitions(repetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_IcecastSummaryOnly)->Repetitions(repetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_ThousandSourcesSummary)->Repetitions(repetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_ThousandSourcesParseOnly)->Repetitions(repetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_ShoutcastStatusLineRefresh)->Repetitions(repetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_TwoBareCurlGets)->Repetitions(repetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_StatusLineOnly)->Repetitions(repetitions)->ReportAggregatesOnly(true);

// Keeps the median time of every benchmark for the ratios.
class MedianReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.aggregate_name == "median")
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians;
};

} // namespace

int main(int argc, char* argv[])
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto ratio = [&](const char* label, const char* measured, const char* floor, const char* goal) {
        const double value = reporter.medians[measured] / reporter.medians[floor];
        std::printf("%-52s %6.3f  (goal %s)\n", label, value, goal);
    };
    std::printf("\nRatios of medians:\n");
    ratio("Icecast refresh / bare libcurl GET", "BM_IcecastRefresh", "BM_BareCurlGet", "< 1.10");
    ratio("Icecast reader's own work / bare libcurl GET", "BM_IcecastSummaryOnly", "BM_BareCurlGet", "< 0.10");
    ratio("1,000-source summary / nlohmann::json::parse alone", "BM_ThousandSourcesSummary",
          "BM_ThousandSourcesParseOnly", "<= 1.20");
    ratio("Shoutcast /7.html refresh / two bare libcurl GETs", "BM_ShoutcastStatusLineRefresh", "BM_TwoBareCurlGets",
          "none set; same measure as the first");
    benchmark::Shutdown();
    return 0;
}
