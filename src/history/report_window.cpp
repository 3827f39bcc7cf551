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
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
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
const QString none = QStringLiteral("—");

const QString gross_hours = QStringLiteral(
    "Horas de escucha brutas: los oyentes de cada actualización por el tiempo hasta la siguiente (30 s como "
    "mucho), sumados mientras se transmitía. Sin duración mínima de sesión: la cifra acreditada solo cuenta "
    "sesiones de 60 s o más, y un recuento cada 15 s no distingue sesiones.");

QLocale spanish()
{
    return QLocale(QLocale::Spanish, QLocale::Spain);
}

QString clock_text(std::int64_t time_ms, const QTimeZone& zone, const QString& format)
{
    return QDateTime::fromMSecsSinceEpoch(time_ms, zone).toString(format);
}

// A peak counted by a refresh at its time; one the server counted between
// refreshes within its five-minute interval.
QString peak_time_text(const Peak& peak, const QTimeZone& zone, bool with_day)
{
    const QString day = with_day ? clock_text(peak.time_ms, zone, QStringLiteral("dd/MM ")) : QString();
    if (!peak.between_refreshes)
        return day + clock_text(peak.time_ms, zone, QStringLiteral("HH:mm:ss"));
    return day + clock_text(peak.time_ms, zone, QStringLiteral("HH:mm")) + u'–'
           + clock_text(peak.time_ms + 5 * 60 * 1000, zone, QStringLiteral("HH:mm"));
}

QString availability_note(const Figures& figures)
{
    return QStringLiteral("En el aire %1 de %2 vigilados; sin datos %3.")
        .arg(duration_text(figures.on_air_ms), duration_text(figures.watched_ms()),
             duration_text(figures.unwatched_ms));
}

std::vector<ReportTable::Cell> figures_cells(const QString& day, const Figures& figures, const QTimeZone& zone,
                                             bool total)
{
    const std::optional<Peak>& peak = figures.peak;
    std::vector<ReportTable::Cell> cells{{day, {}}};
    cells.push_back({peak ? count_text(peak->listeners) : none, {}});
    cells.push_back({peak ? peak_time_text(*peak, zone, total) : none,
                     peak && peak->between_refreshes
                         ? QStringLiteral("Pico del propio servidor entre dos actualizaciones")
                         : QString()});
    const QString song = peak && peak->song ? QString::fromStdString(*peak->song) : QString();
    cells.push_back({song.isEmpty() ? none : song, song});
    const bool watched = figures.watched_ms() > 0;
    const std::optional<double> mean = figures.mean_listeners();
    cells.push_back({mean ? decimal_text(*mean) : none, {}});
    cells.push_back({watched ? decimal_text(figures.listening_hours()) : none, {}});
    cells.push_back({watched ? duration_text(figures.off_air_ms) : none, {}});
    const std::optional<double> availability = figures.availability();
    cells.push_back(
        {availability ? share_text(*availability) : QStringLiteral("sin datos"), availability_note(figures)});
    return cells;
}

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

QString count_text(std::int64_t count)
{
    return spanish().toString(static_cast<qlonglong>(count));
}

QString decimal_text(double value)
{
    return spanish().toString(value, 'f', 1);
}

// To a tenth of a percent, never rounded up to a whole day on air nor down to none.
QString share_text(double share)
{
    double tenths = std::round(share * 1000);
    if (share < 1 && tenths >= 1000)
        tenths = 999;
    if (share > 0 && tenths <= 0)
        tenths = 1;
    return spanish().toString(tenths / 10, 'f', 1) + QStringLiteral(" %");
}

QString duration_text(std::int64_t ms)
{
    const std::int64_t seconds = (std::max<std::int64_t>(ms, 0) + 500) / 1000;
    if (seconds >= 3600)
        return QStringLiteral("%1 h %2 min").arg(seconds / 3600).arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'));
    if (seconds < 60 && seconds > 0)
        return QStringLiteral("%1 s").arg(seconds);
    if (seconds % 60 != 0)
        return QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60);
    return QStringLiteral("%1 min").arg(seconds / 60);
}

QString song_length_text(std::int64_t ms)
{
    const std::int64_t seconds = (std::max<std::int64_t>(ms, 0) + 500) / 1000;
    const auto two_digits = [](std::int64_t value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    if (seconds >= 3600)
        return QStringLiteral("%1:%2:%3")
            .arg(seconds / 3600)
            .arg(two_digits(seconds / 60 % 60), two_digits(seconds % 60));
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(two_digits(seconds % 60));
}

QString day_text(QDate day)
{
    return spanish().toString(day, QStringLiteral("ddd dd/MM/yyyy"));
}

std::vector<PeriodChoice> period_choices(QDate today)
{
    std::vector<PeriodChoice> choices{{QStringLiteral("Últimos 7 días"), last_days(today, 7)},
                                      {QStringLiteral("Últimos 30 días"), last_days(today, 30)}};
    const QDate this_month(today.year(), today.month(), 1);
    for (int back = 0; back < 12; ++back) {
        const QDate month = this_month.addMonths(-back);
        choices.push_back(
            {spanish().standaloneMonthName(month.month()) + QStringLiteral(" de ") + QString::number(month.year()),
             calendar_month(month.year(), month.month(), today)});
    }
    return choices;
}

ReportTable day_table(const Report& report, const QTimeZone& zone)
{
    ReportTable table;
    table.headers = QStringList{QStringLiteral("Día"),
                                QStringLiteral("Pico"),
                                QStringLiteral("Hora del pico"),
                                QStringLiteral("Sonando en el pico"),
                                QStringLiteral("Media de oyentes"),
                                QStringLiteral("Horas de escucha"),
                                QStringLiteral("Sin transmisión"),
                                QStringLiteral("Disponibilidad")};
    table.definitions = QStringList{
        QStringLiteral("El día en la hora local; un día de cambio de hora tiene 23 o 25 horas."),
        QStringLiteral("El mayor número de oyentes contado en el día: el de una actualización (cada 15 s) o el "
                       "pico propio del servidor entre dos actualizaciones, donde lo publica."),
        QStringLiteral("La hora de la actualización que contó el pico; para un pico del servidor entre dos "
                       "actualizaciones, los cinco minutos en que lo dio."),
        QStringLiteral("La canción que mostraba la tarjeta a la hora del pico."),
        QStringLiteral("Las horas de escucha divididas entre las horas en el aire: los oyentes que hubo de media "
                       "mientras se transmitía."),
        gross_hours,
        QStringLiteral("El tiempo vigilado en que no se transmitía: el servidor sin la emisión, sin conexión o con "
                       "error."),
        QStringLiteral("El tiempo en el aire dividido entre el tiempo vigilado (en el aire más sin transmisión). El "
                       "tiempo sin datos, con el programa cerrado o el equipo en reposo, no cuenta y se da aparte.")};
    table.numeric = {false, true, false, false, true, true, true, true};
    for (const DayFigures& day : report.days)
        table.rows.push_back(figures_cells(day_text(day.day), day.figures, zone, false));
    table.rows.push_back(figures_cells(QStringLiteral("Total del periodo"), report.total, zone, true));
    table.last_row_is_total = true;
    return table;
}

ReportTable daypart_table(const Report& report)
{
    ReportTable table;
    table.headers = QStringList{QStringLiteral("Días"), QStringLiteral("Franja"),
                                QStringLiteral("≈ Media por cuarto de hora"), QStringLiteral("Horas de escucha")};
    table.definitions = QStringList{
        QStringLiteral("Laborables, de lunes a viernes; fin de semana, sábado y domingo."),
        QStringLiteral("Las horas del día en la hora local."),
        QStringLiteral("La media de oyentes de cada cuarto de hora del reloj, promediada en la franja; el tiempo sin "
                       "transmisión cuenta como ningún oyente y el tiempo sin datos no cuenta. Aproxima la audiencia "
                       "media por cuarto de hora, que solo cuenta a quien escucha al menos cinco minutos en él: un "
                       "recuento de oyentes no distingue personas."),
        gross_hours};
    table.numeric = {false, false, true, true};
    for (const DaypartFigures& part : report.dayparts) {
        table.rows.push_back(
            {{QString::fromUtf8(days_text(part.weekend)), {}},
             {QString::fromUtf8(daypart_text(part.part)), {}},
             {part.quarter_hour_mean ? decimal_text(*part.quarter_hour_mean) : none,
              part.quarter_hours > 0 ? QStringLiteral("%1 cuartos de hora con datos").arg(part.quarter_hours)
                                     : QStringLiteral("Sin datos")},
             {part.quarter_hours > 0 ? decimal_text(part.listening_hours()) : none, {}}});
    }
    return table;
}

ReportTable song_table(const std::vector<SongRow>& songs, const QTimeZone& zone)
{
    ReportTable table;
    table.headers = QStringList{QStringLiteral("Inicio"),
                                QStringLiteral("Canción"),
                                QStringLiteral("Duración"),
                                QStringLiteral("Oyentes al empezar"),
                                QStringLiteral("Oyentes al terminar"),
                                QStringLiteral("Entradas (al menos)"),
                                QStringLiteral("Salidas (al menos)"),
                                QStringLiteral("Media de oyentes")};
    table.definitions = QStringList{
        QStringLiteral("La hora de la primera actualización que mostró la canción."),
        QStringLiteral("El título tal como lo da el servidor."),
        QStringLiteral("El tiempo en el aire desde la primera actualización que la mostró hasta la siguiente a la "
                       "última (30 s como mucho tras cada una)."),
        QStringLiteral("Los oyentes de la primera actualización que la mostró."),
        QStringLiteral("Los oyentes de la última actualización que la mostró."),
        QStringLiteral("La suma de las subidas de oyentes entre actualizaciones seguidas mientras sonaba. Quien entra "
                       "y sale entre dos actualizaciones no se ve: hubo al menos estas entradas."),
        QStringLiteral("La suma de las bajadas de oyentes entre actualizaciones seguidas mientras sonaba. Quien entra "
                       "y sale entre dos actualizaciones no se ve: hubo al menos estas salidas."),
        QStringLiteral("Los minutos de escucha mientras sonaba, divididos entre su duración.")};
    table.numeric = {false, false, true, true, true, true, true, true};
    for (const SongRow& song : songs) {
        const auto counted = [&](std::int64_t figure) { return song.counted ? count_text(figure) : none; };
        const std::optional<double> mean = song.mean_listeners();
        table.rows.push_back(
            {{clock_text(song.start_ms, zone, QStringLiteral("HH:mm:ss")), {}},
             {QString::fromStdString(song.title), QString::fromStdString(song.title)},
             {song_length_text(song.duration_ms), {}},
             {counted(song.listeners_at_start), {}},
             {counted(song.listeners_at_end), {}},
             {counted(song.joins), {}},
             {counted(song.leaves), {}},
             {mean ? decimal_text(*mean) : none,
              song.counted ? QStringLiteral("%1 minutos de escucha").arg(decimal_text(song.listener_minutes()))
                           : QString()}});
    }
    return table;
}

QString day_table_note(const Report& report)
{
    return QStringLiteral("Horas de escucha brutas: oyentes por tiempo en el aire, sin duración mínima de sesión. "
                          "Media de oyentes: horas de escucha entre horas en el aire. Pico: a la actualización "
                          "(cada 15 s), o el del propio servidor entre dos. Disponibilidad: en el aire entre tiempo "
                          "vigilado; sin datos en el periodo: %1.")
        .arg(duration_text(report.total.unwatched_ms));
}

QString daypart_table_note()
{
    return QStringLiteral("≈ Media por cuarto de hora: la media de oyentes de cada cuarto de hora del reloj, "
                          "promediada en la franja. Se aproxima a la audiencia por cuarto de hora, que pide cinco "
                          "minutos de escucha por persona; este recuento no distingue personas.");
}

QString song_table_note(const std::vector<SongRow>& songs)
{
    const QString note =
        QStringLiteral("Las canciones que empezaron ese día. Entradas y salidas al menos: las subidas y bajadas "
                       "entre actualizaciones seguidas (cada 15 s); quien entra y sale entre dos no se ve.");
    const bool any_counted = std::any_of(songs.begin(), songs.end(), [](const SongRow& song) { return song.counted; });
    if (!songs.empty() && !any_counted)
        return QStringLiteral("De ese día no quedan actualizaciones, solo sus canciones y cuánto se vieron. ") + note;
    return note;
}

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
