#pragma once

#include "history/history.h"

#include <QString>

// The range the chart showed last, kept beside the history's file so that the
// next start shows it again (the settings file keeps only the server and the window).
QString chosen_range_file(const QString& history_file);

// The range kept in `file`; a day when there is none or it cannot be read.
HistoryRange load_chosen_range(const QString& file);

// Keeps `range` in `file`, whole or not at all; false when it could not.
bool save_chosen_range(const QString& file, HistoryRange range);
