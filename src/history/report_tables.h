#pragma once

#include "history/report.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <cstdint>
#include <vector>

// A report's table as the window shows it: its headers, what each means, and
// its rows of texts, with a note on a cell where one helps.
struct ReportTable
{
    struct Cell
    {
        QString text;
        QString note; // the cell's tooltip, if any
    };

    QStringList headers;
    QStringList definitions; // one per header
    std::vector<std::vector<Cell>> rows;
    std::vector<bool> numeric; // one per header: right-aligned
    bool last_row_is_total = false;
};

ReportTable day_table(const Report& report, const QTimeZone& zone);
ReportTable daypart_table(const Report& report);
ReportTable song_table(const std::vector<SongRow>& songs, const QTimeZone& zone);

// The line below each table that says briefly how its figures were reckoned.
QString day_table_note(const Report& report);
QString daypart_table_note();
QString song_table_note(const std::vector<SongRow>& songs);

// Figures as the window writes them, in Spanish: "1.234", "12,3", "99,5 %",
// "2 min 30 s", "1 h 05 min", a song's "3:45".
QString count_text(std::int64_t count);
QString decimal_text(double value);
QString share_text(double share);
QString duration_text(std::int64_t ms);
QString song_length_text(std::int64_t ms);
// "lun 04/01/2027".
QString day_text(QDate day);

// The periods the window offers: the last 7 and 30 days, then this month and the eleven before it.
struct PeriodChoice
{
    QString text;
    ReportPeriod period;
};
std::vector<PeriodChoice> period_choices(QDate today);
