#pragma once

#include "history/history.h"
#include "history/report.h"
#include "history/report_tables.h"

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
