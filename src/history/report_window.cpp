#include "history/report_window.h"

#include "desktop/dark_frame.h"
#include "history/csv.h"

#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace {

const QString window_style = QStringLiteral(
    "QWidget { background-color: #121212; color: #ffffff; "
    "font-family: 'Segoe UI', Tahoma, Geneva, Verdana, sans-serif; font-size: 10pt; }"
    // The focus's border is there, unseen, without focus too, so that it takes no room from the text.
    "QComboBox { background-color: #2d2d2d; color: #ffffff; border: 2px solid #2d2d2d; padding: 4px; "
    "font-size: 11pt; border-radius: 4px; }"
    "QComboBox:focus, QPushButton:focus { outline: none; border-color: #ffffff; }"
    "QComboBox::drop-down { border: none; width: 24px; }"
    "QComboBox QAbstractItemView { background-color: #2d2d2d; color: #ffffff; "
    "selection-background-color: #00adb5; selection-color: #121212; }"
    "QPushButton { background-color: #00adb5; color: #121212; font-weight: bold; border: 2px solid #00adb5; "
    "padding: 4px 12px; border-radius: 4px; }"
    "QPushButton:hover { background-color: #00c4cc; }"
    "QTableView { background-color: #1e1e1e; alternate-background-color: #262626; gridline-color: #3a3a3a; "
    "selection-background-color: #00adb5; selection-color: #121212; border: 1px solid #2d2d2d; }"
    "QTableView:focus { border: 1px solid #00adb5; }"
    "QHeaderView::section { background-color: #2d2d2d; color: #ffffff; font-weight: bold; padding: 4px 6px; "
    "border: none; border-right: 1px solid #3a3a3a; }"
    "QTableCornerButton::section { background-color: #2d2d2d; border: none; }"
    "QScrollBar { background-color: #1e1e1e; border: none; }"
    "QScrollBar::handle { background-color: #4a4a4a; border-radius: 4px; min-height: 24px; min-width: 24px; }"
    "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
    "QTabWidget::pane { border: 1px solid #2d2d2d; top: -1px; }"
    "QTabBar::tab { background-color: #1e1e1e; color: #cccccc; padding: 6px 14px; border: 1px solid #2d2d2d; "
    "border-bottom: none; }"
    "QTabBar::tab:selected { background-color: #2d2d2d; color: #ffffff; border-bottom: 2px solid #00adb5; }"
    "QTabBar::tab:focus { color: #ffffff; text-decoration: underline; }"
    "QMenu { background-color: #2d2d2d; color: #ffffff; }"
    "QMenu::item:selected { background-color: #00adb5; color: #121212; }"
    "QToolTip { background-color: #2d2d2d; color: #ffffff; border: 1px solid #00adb5; }"
    "QLabel#lbl_dias, QLabel#lbl_franjas, QLabel#lbl_canciones { color: #cccccc; font-size: 9pt; }"
    "QLabel#lbl_estado { color: #ffb74d; }");
const QString caption_style = QStringLiteral("font-weight: bold; font-size: 11pt;");

QStandardItem* item_of(const ReportTable::Cell& cell, bool numeric, bool total)
{
    auto* item = new QStandardItem(cell.text);
    item->setEditable(false);
    if (!cell.note.isEmpty())
        item->setToolTip(cell.note);
    if (numeric)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (total) {
        QFont bold = item->font();
        bold.setBold(true);
        item->setFont(bold);
    }
    return item;
}

void fill(QStandardItemModel& model, const ReportTable& table)
{
    model.clear();
    model.setColumnCount(static_cast<int>(table.headers.size()));
    model.setHorizontalHeaderLabels(table.headers);
    for (int column = 0; column < table.headers.size(); ++column) {
        model.setHeaderData(column, Qt::Horizontal, table.definitions.value(column), Qt::ToolTipRole);
        model.setHeaderData(column, Qt::Horizontal, table.definitions.value(column), Qt::AccessibleDescriptionRole);
        if (table.numeric[static_cast<std::size_t>(column)])
            model.setHeaderData(column, Qt::Horizontal, int(Qt::AlignRight | Qt::AlignVCenter), Qt::TextAlignmentRole);
    }
    for (std::size_t row = 0; row < table.rows.size(); ++row) {
        const bool total = table.last_row_is_total && row + 1 == table.rows.size();
        QList<QStandardItem*> items;
        for (std::size_t column = 0; column < table.rows[row].size(); ++column)
            items.append(item_of(table.rows[row][column], table.numeric[column], total));
        model.appendRow(items);
    }
}

QTableView* table_view(QStandardItemModel* model, const char* name, const QString& accessible_name)
{
    auto* view = new QTableView();
    view->setObjectName(QString::fromLatin1(name));
    view->setAccessibleName(accessible_name);
    view->setModel(model);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setAlternatingRowColors(true);
    view->setTabKeyNavigation(false); // Tab leaves the table, arrows move in it
    view->setWordWrap(false);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setHighlightSections(false);
    view->setContextMenuPolicy(Qt::ActionsContextMenu);
    return view;
}

// Columns as wide as their texts, but for one that takes the room left (the titles'), if any.
void fit_columns(QTableView& view, int stretching)
{
    view.resizeColumnsToContents();
    if (stretching >= 0 && stretching < view.model()->columnCount())
        view.horizontalHeader()->setSectionResizeMode(stretching, QHeaderView::Stretch);
}

// A wrapped line of text that the tables above it never cut short: the box
// layouts share out their room by stretch, not by a label's height for its width.
void keep_whole(QLabel& label)
{
    const int height = label.heightForWidth(label.width());
    if (height > 0)
        label.setMinimumHeight(height);
}

class NoteLabel : public QLabel
{
protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        keep_whole(*this);
    }
};

void set_note(QLabel& label, const QString& text)
{
    label.setText(text);
    keep_whole(label);
}

QLabel* note_label(const char* name)
{
    auto* label = new NoteLabel();
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QLabel* caption(const QString& text, const char* name, QWidget* buddy)
{
    auto* label = new QLabel(text);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(caption_style);
    label->setBuddy(buddy); // names the table for screen readers
    return label;
}

} // namespace

ReportWindow::ReportWindow(ReportSource& source, std::function<std::int64_t()> clock, QTimeZone zone, QWidget* parent)
    : QWidget(parent, Qt::Window), source(source), clock(std::move(clock)), zone(std::move(zone))
{
    setWindowTitle(QStringLiteral("Informe de audiencia"));
    setObjectName(QStringLiteral("informe"));
    resize(1180, 820);
    setStyleSheet(window_style);

    combo_periodo = new QComboBox();
    combo_periodo->setObjectName(QStringLiteral("combo_periodo"));
    lbl_estado = new QLabel();
    lbl_estado->setObjectName(QStringLiteral("lbl_estado"));
    lbl_estado->setTextFormat(Qt::PlainText);
    lbl_estado->hide();
    modelo_dias = new QStandardItemModel(this);
    modelo_franjas = new QStandardItemModel(this);
    modelo_canciones = new QStandardItemModel(this);
    tabla_dias = table_view(modelo_dias, "tabla_dias", QStringLiteral("Días del periodo"));
    tabla_franjas = table_view(modelo_franjas, "tabla_franjas", QStringLiteral("Franjas horarias"));
    tabla_canciones = table_view(modelo_canciones, "tabla_canciones", QStringLiteral("Canciones del día"));
    lbl_dias = note_label("lbl_dias");
    lbl_franjas = note_label("lbl_franjas");
    lbl_canciones = note_label("lbl_canciones");

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(15, 15, 15, 15);
    layout->setSpacing(8);
    auto* period_row = new QHBoxLayout();
    period_row->addWidget(caption(QStringLiteral("Periodo:"), "lbl_periodo", combo_periodo));
    period_row->addWidget(combo_periodo);
    period_row->addStretch();
    layout->addLayout(period_row);
    layout->addWidget(lbl_estado);

    const auto section = [this](QBoxLayout* into, QLabel* title, QTableView* view, QLabel* note, Table table,
                                const char* button_name) {
        auto* export_button = new QPushButton(QStringLiteral("Exportar CSV…"));
        export_button->setObjectName(QString::fromLatin1(button_name));
        export_button->setAccessibleName(QStringLiteral("Exportar CSV: ") + view->accessibleName());
        export_button->setCursor(Qt::PointingHandCursor);
        connect(export_button, &QPushButton::clicked, this, [this, table] { ask_export(table); });
        auto* export_action = new QAction(QStringLiteral("Exportar CSV…"), view);
        export_action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
        export_action->setShortcutContext(Qt::WidgetShortcut);
        connect(export_action, &QAction::triggered, this, [this, table] { ask_export(table); });
        view->addAction(export_action);
        auto* title_row = new QHBoxLayout();
        title_row->addWidget(title, 1);
        title_row->addWidget(export_button);
        into->addLayout(title_row);
        into->addWidget(view, 1);
        into->addWidget(note);
    };
    auto* days = new QVBoxLayout();
    section(days, caption(QStringLiteral("Días"), "lbl_titulo_dias", tabla_dias), tabla_dias, lbl_dias, Table::days,
            "btn_exportar_dias");
    layout->addLayout(days, 5);
    // The songs of the day chosen above, and the dayparts, each as wide as the window.
    auto* pages = new QTabWidget();
    pages->setObjectName(QStringLiteral("pestanas"));
    const auto page = [&](const QString& name, QLabel* title, QTableView* view, QLabel* note, Table table,
                          const char* button_name) {
        auto* widget = new QWidget();
        auto* into = new QVBoxLayout(widget);
        into->setContentsMargins(10, 10, 10, 10);
        section(into, title, view, note, table, button_name);
        pages->addTab(widget, name);
    };
    lbl_titulo_canciones = caption(QStringLiteral("Canciones"), "lbl_titulo_canciones", tabla_canciones);
    page(QStringLiteral("Canciones del día"), lbl_titulo_canciones, tabla_canciones, lbl_canciones, Table::songs,
         "btn_exportar_canciones");
    page(QStringLiteral("Franjas horarias"),
         caption(QStringLiteral("Franjas horarias del periodo"), "lbl_titulo_franjas", tabla_franjas), tabla_franjas,
         lbl_franjas, Table::dayparts, "btn_exportar_franjas");
    layout->addWidget(pages, 4);

    auto* close_shortcut = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(close_shortcut, &QShortcut::activated, this, &QWidget::close);

    fill_periods();
    connect(combo_periodo, &QComboBox::currentIndexChanged, this, &ReportWindow::refresh);
    connect(tabla_dias->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (filling)
                    return;
                const auto row = static_cast<std::size_t>(current.row());
                show_day(current.isValid() && row < report.days.size() ? std::optional(report.days[row].day)
                                                                       : std::nullopt);
            });
}

void ReportWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    ask_for_dark_frame(*this);
    refresh();
}

void ReportWindow::fill_periods()
{
    const QSignalBlocker quiet(combo_periodo);
    const int chosen = std::max(combo_periodo->currentIndex(), 0);
    combo_periodo->clear();
    for (const PeriodChoice& choice : period_choices(QDateTime::fromMSecsSinceEpoch(clock(), zone).date()))
        combo_periodo->addItem(choice.text);
    combo_periodo->setCurrentIndex(std::min(chosen, combo_periodo->count() - 1));
}

// Runs a read of the source; when it fails, says why in the window.
template <typename Read>
bool ReportWindow::reading(Read read)
{
    try {
        read();
        return true;
    } catch (const std::exception& failure) {
        lbl_estado->setText(QStringLiteral("No se pudo leer el historial: ") + QString::fromUtf8(failure.what()));
        lbl_estado->show();
        return false;
    }
}

void ReportWindow::refresh()
{
    fill_periods();
    lbl_estado->hide();
    const std::int64_t now = clock();
    const QDate today = QDateTime::fromMSecsSinceEpoch(now, zone).date();
    const ReportPeriod period =
        period_choices(today)[static_cast<std::size_t>(std::max(combo_periodo->currentIndex(), 0))].period;
    const std::int64_t from = period_start_ms(period, zone);
    const std::int64_t to = std::min(period_end_ms(period, zone), now);
    std::vector<HistoryPoint> intervals;
    std::vector<SongSeen> period_songs;
    reading([&] {
        intervals = source.intervals(from, to);
        period_songs = source.songs(from, to);
    });
    report = build_report(intervals, period_songs, period, now, zone);
    const std::optional<QDate> shown_day = songs_day;
    filling = true;
    fill(*modelo_dias, day_table(report, zone));
    fill(*modelo_franjas, daypart_table(report));
    set_note(*lbl_dias, day_table_note(report));
    set_note(*lbl_franjas, daypart_table_note());
    fit_columns(*tabla_dias, 3);
    fit_columns(*tabla_franjas, -1);

    // The day shown before, if the period still has it; else its last day.
    const auto kept = std::find_if(report.days.begin(), report.days.end(),
                                   [&](const DayFigures& day) { return shown_day && day.day == *shown_day; });
    const auto row =
        kept != report.days.end() ? kept - report.days.begin() : static_cast<std::ptrdiff_t>(report.days.size()) - 1;
    if (row >= 0)
        tabla_dias->setCurrentIndex(modelo_dias->index(static_cast<int>(row), 0));
    filling = false;
    show_day(row >= 0 ? std::optional(report.days[static_cast<std::size_t>(row)].day) : std::nullopt);
}

void ReportWindow::show_day(std::optional<QDate> day)
{
    songs.clear();
    songs_day = day;
    if (day) {
        const std::int64_t start = day->startOfDay(zone).toMSecsSinceEpoch();
        const std::int64_t end = day->addDays(1).startOfDay(zone).toMSecsSinceEpoch();
        reading([&] {
            const std::vector<SongSeen> seen = source.songs(start, end);
            std::int64_t last = end;
            for (const SongSeen& song : seen)
                last = std::max(last, song.last_ms);
            // A song that goes on past midnight is reckoned to its end, and the refresh after it.
            songs = song_rows(source.refreshes(start, last + longest_refresh_gap_ms + 1), seen, *day, zone);
        });
    }
    lbl_titulo_canciones->setText(day ? QStringLiteral("Canciones del ") + day_text(*day)
                                      : QStringLiteral("Canciones: elija un día"));
    fill(*modelo_canciones, song_table(songs, zone));
    set_note(*lbl_canciones, song_table_note(songs));
    fit_columns(*tabla_canciones, 1);
}

QString ReportWindow::export_table(Table table, const QString& file) const
{
    switch (table) {
    case Table::days:
        return save_text_file(file, report_days_csv(report, zone));
    case Table::dayparts:
        return save_text_file(file, report_dayparts_csv(report));
    case Table::songs:
        return save_text_file(file, report_songs_csv(songs, zone));
    }
    return {};
}

QString ReportWindow::suggested_file(Table table) const
{
    const QString period = report.period.first.toString(Qt::ISODate) + u'-' + report.period.last.toString(Qt::ISODate);
    switch (table) {
    case Table::days:
        return QStringLiteral("informe-dias-") + period + QStringLiteral(".csv");
    case Table::dayparts:
        return QStringLiteral("informe-franjas-") + period + QStringLiteral(".csv");
    case Table::songs:
        return QStringLiteral("informe-canciones-") + (songs_day ? songs_day->toString(Qt::ISODate) : QString())
               + QStringLiteral(".csv");
    }
    return {};
}

void ReportWindow::ask_export(Table table)
{
    const QString suggested =
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + u'/' + suggested_file(table);
    const QString file =
        QFileDialog::getSaveFileName(this, QStringLiteral("Exportar CSV"), suggested, QStringLiteral("CSV (*.csv)"));
    if (file.isEmpty())
        return;
    const QString reason = export_table(table, file);
    if (!reason.isEmpty())
        QMessageBox::warning(this, QStringLiteral("Exportar CSV"),
                             QStringLiteral("No se pudo exportar el informe a %1: %2").arg(file, reason));
}
