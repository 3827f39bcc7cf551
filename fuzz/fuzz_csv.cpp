// Any points, figures and names, however huge, negative or strange (NUL,
// tabs, quotes, ";", line ends, thousands of mounts), export as CSV that reads
// back whole: every line as many cells as the header, each mount's listeners
// in its own column, and each name as it was, after an apostrophe where a
// spreadsheet would take it for a formula. The report's tables, from bounded
// history as the store keeps it, read back the same way.
#include "history/csv.h"
#include "history/report.h"
#include "spreadsheet_cells.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

void check(bool holds)
{
    if (!holds)
        std::abort();
}

// A name as its cell must read back.
std::string shown(const std::string& text)
{
    const bool formula = !text.empty() && std::string("=+-@\t\r").find(text.front()) != std::string::npos;
    return formula ? "'" + text : text;
}

const QTimeZone& some_zone(FuzzedDataProvider& in)
{
    static const QTimeZone zones[] = {QTimeZone("UTC"), QTimeZone("Europe/Madrid"), QTimeZone("Asia/Kolkata"),
                                      QTimeZone("America/Santiago")};
    return zones[in.ConsumeIntegralInRange<std::size_t>(0, std::size(zones) - 1)];
}

void export_points(FuzzedDataProvider& in, const QTimeZone& zone)
{
    std::vector<std::string> names;
    const std::size_t strange = in.ConsumeIntegralInRange<std::size_t>(0, 16);
    for (std::size_t each = 0; each < strange; ++each)
        names.push_back(in.ConsumeRandomLengthString(24));
    const std::size_t many = in.ConsumeIntegralInRange<std::size_t>(0, 3000);
    for (std::size_t each = 0; each < many; ++each)
        names.push_back("/m" + std::to_string(each));

    std::vector<HistoryPoint> points(in.ConsumeIntegralInRange<std::size_t>(0, 40));
    for (HistoryPoint& point : points) {
        point.time_ms = in.ConsumeIntegral<std::int64_t>();
        point.outcome = static_cast<Outcome>(in.ConsumeIntegralInRange(0, 3));
        if (in.ConsumeBool())
            point.listeners = in.ConsumeFloatingPoint<double>();
        if (in.ConsumeBool())
            point.unique = in.ConsumeIntegral<std::int64_t>();
        if (in.ConsumeBool())
            point.total = in.ConsumeFloatingPoint<double>();
        const std::size_t sources = names.empty() ? 0 : in.ConsumeIntegralInRange<std::size_t>(0, names.size() + 4);
        for (std::size_t each = 0; each < sources; ++each) {
            const std::size_t name = in.ConsumeIntegralInRange<std::size_t>(0, names.size() - 1);
            point.sources.push_back({names[name], in.ConsumeIntegral<std::int64_t>()});
        }
    }

    const std::optional<Cells> cells = spreadsheet_cells(history_csv(points, zone));
    check(cells.has_value() && cells->size() == points.size() + 1);
    std::unordered_map<std::string, std::size_t> column;
    const std::vector<std::string>& header = cells->front();
    for (const HistoryPoint& point : points) {
        for (const SourceListeners& source : point.sources) {
            if (column.try_emplace(source.mount, 6 + column.size()).second)
                check(column.size() + 6 <= header.size() && header[column.size() + 5] == shown(source.mount));
        }
    }
    check(header.size() == 6 + column.size());
    for (std::size_t row = 0; row < points.size(); ++row) {
        const std::vector<std::string>& line = (*cells)[row + 1];
        check(line.size() == header.size());
        std::vector<bool> seen(header.size());
        for (const SourceListeners& source : points[row].sources) {
            const std::size_t at = column.at(source.mount);
            if (!seen[at])
                check(line[at] == std::to_string(source.listeners));
            seen[at] = true;
        }
        for (std::size_t at = 6; at < line.size(); ++at)
            check(seen[at] || line[at].empty());
    }
}

// Five-minute intervals and songs within what the store keeps: figures from 0
// to 10^9, each interval's times within its five minutes, stamps of this century.
void export_report(FuzzedDataProvider& in, const QTimeZone& zone)
{
    constexpr std::int64_t fold = 5 * 60 * 1000;
    const QDate first = QDate(2026, 1, 1).addDays(in.ConsumeIntegralInRange(0, 800));
    const ReportPeriod period{first, first.addDays(in.ConsumeIntegralInRange(0, 40))};
    const std::int64_t start = period_start_ms(period, zone);
    const std::int64_t end = period_end_ms(period, zone);
    std::vector<HistoryPoint> intervals;
    std::vector<HistoryPoint> refreshes;
    std::vector<SongSeen> songs;
    for (std::int64_t time = start - fold; time < end + fold && in.remaining_bytes() > 0;) {
        time += in.ConsumeIntegralInRange<std::int64_t>(1, 6 * 60 * 60 * 1000);
        HistoryPoint interval;
        interval.time_ms = time / fold * fold;
        interval.on_air_ms = in.ConsumeIntegralInRange<std::int64_t>(0, fold);
        interval.off_air_ms = in.ConsumeIntegralInRange<std::int64_t>(0, fold - interval.on_air_ms);
        interval.listener_ms = in.ConsumeFloatingPointInRange<double>(0, 1e9) * static_cast<double>(interval.on_air_ms);
        if (in.ConsumeBool())
            interval.most = in.ConsumeIntegralInRange<std::int64_t>(0, 1000000000);
        if (in.ConsumeBool())
            interval.most_ms = interval.time_ms + in.ConsumeIntegralInRange<std::int64_t>(0, fold - 1);
        if (in.ConsumeBool())
            interval.server_peak = in.ConsumeIntegralInRange<std::int64_t>(0, 1000000000);
        intervals.push_back(interval);

        HistoryPoint refresh;
        refresh.time_ms = time;
        refresh.outcome = static_cast<Outcome>(in.ConsumeIntegralInRange(0, 3));
        if (in.ConsumeBool())
            refresh.listeners = static_cast<double>(in.ConsumeIntegralInRange<std::int64_t>(0, 1000000000));
        refreshes.push_back(refresh);
        if (in.ConsumeBool())
            songs.push_back({in.ConsumeRandomLengthString(40), time, time + in.ConsumeIntegralInRange(0, 900000)});
    }
    const Report report = build_report(intervals, songs, period, end, zone);
    const std::optional<Cells> days = spreadsheet_cells(report_days_csv(report, zone));
    check(days.has_value() && days->size() == report.days.size() + 2);
    for (std::size_t row = 0; row < report.days.size(); ++row) {
        const std::optional<Peak>& peak = report.days[row].figures.peak;
        check((*days)[row + 1].size() == 11 && (*days)[row + 1][5] == shown(peak && peak->song ? *peak->song : ""));
    }
    const std::optional<Cells> parts = spreadsheet_cells(report_dayparts_csv(report));
    check(parts.has_value() && parts->size() == 11);

    const std::vector<SongRow> rows = song_rows(refreshes, songs, period.first, zone);
    const std::optional<Cells> table = spreadsheet_cells(report_songs_csv(rows, zone));
    check(table.has_value() && table->size() == rows.size() + 1);
    for (std::size_t row = 0; row < rows.size(); ++row)
        check((*table)[row + 1].size() == 10 && (*table)[row + 1][2] == shown(rows[row].title));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    const QTimeZone& zone = some_zone(in);
    if (in.ConsumeBool())
        export_points(in, zone);
    else
        export_report(in, zone);
    return 0;
}
