#pragma once

#include "history/history.h"

#include <QDate>
#include <QString>

#include <string>

// The points as a CSV file for a spreadsheet: UTF-8 with a byte order mark, a
// header line, then a line per point with its local time in ISO 8601 with its
// offset, the outcome, the current and unique listeners, the server's total,
// and a column per mount that any point lists.
std::string history_csv(const std::vector<HistoryPoint>& points);

// Writes the points as CSV to `file`, whole or not at all; the reason when it could not.
QString save_csv(const QString& file, const std::vector<HistoryPoint>& points);

// A file name for a server's export on a day: "historial-radio.example-8000-2027-01-03.csv",
// with anything but letters, digits, dots and hyphens in the host made "_".
QString export_file_name(const ServerKey& server, const QDate& day);
