#pragma once

#include "history/history.h"
#include "history/report.h"

#include <QDate>
#include <QString>
#include <QTimeZone>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A CSV file that a spreadsheet in a Spanish locale opens by a double click as
// dates and numbers: UTF-8 with a byte order mark, cells parted by ";", numbers
// with a decimal comma, local times as "2027-01-03 13:00:00" with the offset in
// a cell of its own, lines ended by CRLF.
class CsvWriter
{
public:
    CsvWriter();

    // A cell of text: quoted when it holds ";", a quote or a line end, and led
    // by an apostrophe when a spreadsheet would take it for a formula.
    CsvWriter& text(std::string_view text);
    // A number, whole or to two decimals; an empty cell for none.
    CsvWriter& number(std::optional<double> value);
    CsvWriter& whole(std::optional<std::int64_t> value);
    // "2027-01-03".
    CsvWriter& date(QDate day);
    // Two cells: the local time and its offset from UTC, "+01:00"; two empty cells for none,
    // or for a time outside the years 1 to 9999.
    CsvWriter& local_time(std::optional<std::int64_t> time_ms, LocalClock& clock);
    CsvWriter& empty();
    void end_line();

    std::string take() { return std::move(out); }

private:
    void next_cell();

    std::string out;
    bool line_start = true;
};

// The cell `text` becomes in a CSV file.
std::string csv_cell(std::string_view text);

// The points as CSV: a header line, then a line per point with its local time
// and offset, the outcome, the current and unique listeners, the server's total,
// and a column per mount that any point lists.
std::string history_csv(const std::vector<HistoryPoint>& points, const QTimeZone& zone = local_zone());

// The report's tables as CSV: its days and the period's total, its dayparts, a day's songs.
std::string report_days_csv(const Report& report, const QTimeZone& zone);
std::string report_dayparts_csv(const Report& report);
std::string report_songs_csv(const std::vector<SongRow>& songs, const QTimeZone& zone);

// Writes `contents` to `file`, whole or not at all; the reason when it could not.
QString save_text_file(const QString& file, const std::string& contents);

// Writes the points as CSV to `file`, whole or not at all; the reason when it could not.
QString save_csv(const QString& file, const std::vector<HistoryPoint>& points);

// A file name for a server's export on a day: "historial-radio.example-8000-2027-01-03.csv",
// with anything but letters, digits, dots and hyphens in the host made "_".
QString export_file_name(const ServerKey& server, const QDate& day);
