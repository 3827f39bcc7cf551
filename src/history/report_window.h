#pragma once

#include "history/history.h"
#include "history/report.h"

#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QStandardItemModel;
class QTableView;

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

// "Informe de audiencia": the followed stream's days over a period with the
// period's total, its dayparts, and the songs of the day chosen, each table with
// what its figures mean and an export to CSV. It reads its source when shown,
// and when another period or day is chosen.
class ReportWindow : public QWidget
{
    Q_OBJECT

public:
    enum class Table {
        days,
        dayparts,
        songs,
    };

    explicit ReportWindow(ReportSource& source, std::function<std::int64_t()> clock = now_ms,
                          QTimeZone zone = local_zone(), QWidget* parent = nullptr);

    // Reads the period chosen again.
    void refresh();
    // Writes a table as CSV to `file`; the reason when it could not.
    QString export_table(Table table, const QString& file) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fill_periods();
    void show_day(std::optional<QDate> day);
    void ask_export(Table table);
    template <typename Read>
    bool reading(Read read);
    QString suggested_file(Table table) const;

    ReportSource& source;
    std::function<std::int64_t()> clock;
    QTimeZone zone;
    Report report;
    std::vector<SongRow> songs;
    std::optional<QDate> songs_day;
    bool filling = false; // the day table is being filled: its current row is not the user's choice

    QComboBox* combo_periodo = nullptr;
    QLabel* lbl_estado = nullptr;
    QTableView* tabla_dias = nullptr;
    QTableView* tabla_franjas = nullptr;
    QTableView* tabla_canciones = nullptr;
    QStandardItemModel* modelo_dias = nullptr;
    QStandardItemModel* modelo_franjas = nullptr;
    QStandardItemModel* modelo_canciones = nullptr;
    QLabel* lbl_dias = nullptr;
    QLabel* lbl_franjas = nullptr;
    QLabel* lbl_canciones = nullptr;
    QLabel* lbl_titulo_canciones = nullptr;
};
