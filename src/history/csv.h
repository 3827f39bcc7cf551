#pragma once

#include "history/history.h"

#include <string>

// The points as a CSV file for a spreadsheet: UTF-8 with a byte order mark, a
// header line, then a line per point with its local time in ISO 8601 with its
// offset, the outcome, the current and unique listeners, the server's total,
// and a column per mount that any point lists.
std::string history_csv(const std::vector<HistoryPoint>& points);
