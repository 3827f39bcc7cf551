#include "stats.h"

#include "desktop/dark_frame.h"
#include "desktop/notifications.h"
#include "desktop/placement.h"
#include "desktop/window_place.h"
#include "diagnostics/diagnostics.h"
#include "history/chart_points.h"
#include "history/chosen_range.h"
#include "history/csv.h"
#include "history/history.h"
#include "history/history_chart.h"
#include "history/report_window.h"
#include "readers/ask.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDate>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString default_host = QStringLiteral("stream.quentova.com");
const QString default_puerto = QStringLiteral("8004");
const QString default_tipo = QStringLiteral("Icecast");
const QRect default_geometry(default_place, QSize(450, 520));
const QSize minimum_size(400, 480);

const QString window_style = QStringLiteral(
    "QWidget { background-color: #121212; color: #ffffff; "
    "font-family: 'Segoe UI', Tahoma, Geneva, Verdana, sans-serif; }"
    "QLineEdit, QComboBox { background-color: #2d2d2d; color: #ffffff; border: none; padding: 6px; "
    "font-size: 11pt; border-radius: 4px; }"
    "QPushButton { background-color: #00adb5; color: white; font-weight: bold; font-size: 10pt; border: none; "
    "padding: 6px 14px; border-radius: 4px; }"
    "QPushButton:hover { background-color: #00818a; }");
const QString caption_style = QStringLiteral("font-weight: bold; font-size: 10pt;");
const QString banner_text = QStringLiteral(
    "<a href=\"https://www.quentova.com\" style=\"color: #00adb5; text-decoration: none; font-size: 12pt; "
    "font-weight: bold;\">Servicio de QUENTOVA</a>");

// The settings file, named once after the program as it was started.
const QString& CONFIG_FILE()
{
    static const QString name = config_file_name(QCoreApplication::arguments().value(0));
    return name;
}

// A wait cursor over the window while a request blocks it.
class BusyCursor
{
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

template <typename Widget>
Widget* named(Widget* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QLabel* caption(const QString& text, const char* name, QWidget* field)
{
    auto* label = named(new QLabel(text), name);
    label->setStyleSheet(caption_style);
    label->setBuddy(field); // lets screen readers name the field by its caption
    return label;
}

// Each refresh for an hour or a day, five-minute intervals for longer.
Grain grain_of(HistoryRange range)
{
    return range == HistoryRange::week || range == HistoryRange::month ? Grain::five_minutes : Grain::each_refresh;
}

// What the chart says, until the program ends, of a history file moved aside.
QString moved_aside_notice(const MovedAside& moved)
{
    if (!moved.damaged)
        return QStringLiteral("El archivo del historial era de otro programa; se apartó como %1.").arg(moved.moved_to);
    if (moved.rows_salvaged > 0)
        return QStringLiteral("El historial estaba dañado y se reparó; el archivo dañado está en %1.")
            .arg(moved.moved_to);
    return QStringLiteral("El historial estaba dañado y se empezó uno nuevo; el archivo dañado está en %1.")
        .arg(moved.moved_to);
}

} // namespace

AppStreaming::AppStreaming(HttpClient& client, const QString& history_file)
    : client(client), history(history_file), range_file(chosen_range_file(history_file))
{
    setWindowTitle(QStringLiteral("Monitor Streaming QUENTOVA"));
    const StoredSettings config = cargar_config();
    place = new WindowPlace(*this, config.geometry.value_or(default_geometry), minimum_size);
    alerts = new OffAirAlerts(*this, QFileInfo(history_file).absolutePath());
    use_dark_palette();
    setStyleSheet(window_style);

    auto* central_widget = new QWidget(this);
    setCentralWidget(central_widget);
    auto* main_layout = new QVBoxLayout(central_widget);
    main_layout->setContentsMargins(15, 15, 15, 15);
    main_layout->setSpacing(12);

    lbl_banner = named(new QLabel(banner_text), "lbl_banner");
    lbl_banner->setAlignment(Qt::AlignCenter);
    lbl_banner->setOpenExternalLinks(true);
    lbl_banner->setFixedHeight(45);
    lbl_banner->setStyleSheet(QStringLiteral("background-color: #1e1e1e; border-radius: 6px;"));
    main_layout->addWidget(lbl_banner);

    auto* form_layout = new QVBoxLayout();
    form_layout->setSpacing(8);
    combo_tipo = named(new QComboBox(), "combo_tipo");
    combo_tipo->addItems({QStringLiteral("Icecast"), QStringLiteral("Shoutcast v2")});
    const int stored_index = combo_tipo->findText(config.tipo.value_or(default_tipo));
    if (stored_index >= 0)
        combo_tipo->setCurrentIndex(stored_index);
    input_url = named(new QLineEdit(config.url.value_or(default_host)), "input_url");
    input_puerto = named(new QLineEdit(config.puerto.value_or(default_puerto)), "input_puerto");
    auto* btn_guardar = named(new QPushButton(QStringLiteral("Conectar y Actualizar")), "btn_guardar");
    btn_guardar->setCursor(Qt::PointingHandCursor);
    connect(btn_guardar, &QPushButton::clicked, this, &AppStreaming::consultar_streaming);
    form_layout->addWidget(caption(QStringLiteral("Tipo de Servidor:"), "lbl_tipo", combo_tipo));
    form_layout->addWidget(combo_tipo);
    form_layout->addWidget(caption(QStringLiteral("URL del Stream:"), "lbl_url", input_url));
    form_layout->addWidget(input_url);
    form_layout->addWidget(caption(QStringLiteral("Puerto:"), "lbl_puerto", input_puerto));
    form_layout->addWidget(input_puerto);
    form_layout->addWidget(btn_guardar);
    main_layout->addLayout(form_layout);

    card_widget = named(new QWidget(), "card_widget");
    card_widget->setStyleSheet(QStringLiteral("background-color: #1e1e1e; border-radius: 8px;"));
    auto* card_layout = new QVBoxLayout(card_widget);
    card_layout->setContentsMargins(15, 15, 15, 15);
    lbl_datos = named(new QLabel(QStringLiteral("Iniciando conexión...")), "lbl_datos");
    lbl_datos->setTextFormat(Qt::PlainText); // a song title is never mark-up
    lbl_datos->setWordWrap(true);
    lbl_datos->setStyleSheet(
        QStringLiteral("font-family: 'Consolas'; font-size: 11pt; color: #cccccc; background: transparent;"));
    card_layout->addWidget(lbl_datos);
    // A card taller than the screen allows is cut at the bottom, not at both ends.
    connect(place, &WindowPlace::content_cut, this,
            [this](bool cut) { lbl_datos->setAlignment(Qt::AlignLeft | (cut ? Qt::AlignTop : Qt::AlignVCenter)); });
    main_layout->addWidget(card_widget);

    // The chart takes the room the card and the status line leave.
    chart = named(new HistoryChart(nullptr, load_chosen_range(range_file)), "chart_historial");
    connect(chart, &HistoryChart::range_chosen, this, &AppStreaming::range_chosen);
    connect(chart, &HistoryChart::export_asked, this, &AppStreaming::export_history);
    connect(chart, &HistoryChart::report_asked, this, &AppStreaming::show_report);
    main_layout->addWidget(chart, 1);

    lbl_estado = named(new QLabel(QStringLiteral("Listo. Actualización automática cada 15 segundos.")), "lbl_estado");
    lbl_estado->setTextFormat(Qt::PlainText);
    lbl_estado->setStyleSheet(QStringLiteral("color: #888888; font-size: 9pt;"));
    main_layout->addWidget(lbl_estado);

    timer = named(new QTimer(this), "timer");
    connect(timer, &QTimer::timeout, this, &AppStreaming::consultar_streaming);
    timer->start(refresh_interval_ms);

    consultar_streaming();
}

void AppStreaming::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    ask_for_dark_frame(*this); // the native window exists now, and is not yet on the screen
}

// Qt sets the frame to the system's theme again when the theme or the palette
// changes; the dark frame is asked for again once Qt is done.
void AppStreaming::keep_frame_dark()
{
    QMetaObject::invokeMethod(
        this, [this] { ask_for_dark_frame(*this); }, Qt::QueuedConnection);
}

bool AppStreaming::nativeEvent(const QByteArray& event_type, void* message, qintptr* result)
{
    if (resets_frame(event_type, message))
        keep_frame_dark();
    return QMainWindow::nativeEvent(event_type, message, result);
}

// A new palette or theme may have reset the dark frame.
void AppStreaming::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::ThemeChange)
        keep_frame_dark();
}

StoredSettings AppStreaming::cargar_config()
{
    return load_settings(CONFIG_FILE());
}

void AppStreaming::guardar_config()
{
    save_settings(CONFIG_FILE(), {place->kept(), input_url->text().trimmed(), input_puerto->text().trimmed(),
                                  combo_tipo->currentText()});
}

void AppStreaming::consultar_streaming()
{
    const QString url = input_url->text().trimmed();
    const QString puerto = input_puerto->text().trimmed();
    const QString tipo = combo_tipo->currentText();
    if (url.isEmpty() || puerto.isEmpty()) {
        lbl_estado->setText(QStringLiteral("Error: URL o puerto vacíos."));
        return;
    }
    lbl_estado->setText(QStringLiteral("Consultando servidor..."));
    lbl_estado->repaint(); // the request blocks the event loop, which would paint it only afterwards
    const BusyCursor busy;
    const ServerKey server = server_key(tipo.toStdString(), url.toStdString(), puerto.toStdString());
    const ServerAnswer answer = ask_server(client, server, now_ms());
    show_answer(answer);
    refreshed(server, answer.refresh);
}

void AppStreaming::show_answer(const ServerAnswer& answer)
{
    if (answer.summary) {
        show_in_card(QString::fromStdString(*answer.summary));
        lbl_estado->setText(QStringLiteral("Datos actualizados correctamente."));
        guardar_config();
    } else if (answer.refresh.outcome == Outcome::unreachable) {
        lbl_estado->setText(QStringLiteral("Error: No se pudo conectar al servidor."));
        show_in_card(QStringLiteral("Servidor inalcanzable o apagado."));
    } else {
        show_other_failure(answer.failure);
    }
}

// Every refresh that reached a reader ends here, whatever it found. A host
// that has never answered (one being typed, or mistyped) leaves no trace: the
// history, the chart and the alarm stay with the servers before it.
void AppStreaming::refreshed(const ServerKey& server, const Refresh& refresh)
{
    if (!has_answered(server, refresh))
        return;
    shown_server = server;
    if (with_history([&] { history.record(server, refresh); }))
        show_history();
    alerts->refreshed(server, refresh);
}

// Whether the server answers now, or answered before: it is shown, the alarm
// watches it, or the history holds it.
bool AppStreaming::has_answered(const ServerKey& server, const Refresh& refresh)
{
    if (refresh.outcome == Outcome::on_air || refresh.outcome == Outcome::no_stream || server == shown_server
        || alerts->watches(server))
        return true;
    bool known = false;
    with_history([&] { known = history.knows(server); });
    return known;
}

// The server's points over the range the chart shows, ending at `now`: each
// refresh for an hour or a day, five-minute intervals for longer; with each
// refresh's mounts for the export.
std::vector<HistoryPoint> AppStreaming::points_shown(std::int64_t now, Sources sources)
{
    const HistoryRange range = chart->range();
    std::vector<HistoryPoint> points;
    with_history(
        [&] { points = history.points(shown_server, now - length_of(range).count(), now, grain_of(range), sources); });
    return points;
}

void AppStreaming::show_history()
{
    const std::int64_t now = now_ms();
    std::vector<HistoryPoint> points = points_shown(now, Sources::left_out);
    if (grain_of(chart->range()) == Grain::each_refresh)
        return chart->show_points(std::move(points), now);
    // Five-minute means cannot say whether the stream is off air now; the last day's refreshes can.
    std::vector<HistoryPoint> last_day;
    with_history([&] {
        last_day = history.points(shown_server, now - length_of(HistoryRange::day).count(), now, Grain::each_refresh);
    });
    chart->show_points(std::move(points), now, off_air_now(last_day, now));
}

// A range chosen is kept for the next start; one that cannot be kept is only shown.
void AppStreaming::range_chosen(HistoryRange range)
{
    save_chosen_range(range_file, range);
    show_history();
}

void AppStreaming::export_history()
{
    const QString suggested = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + u'/'
                              + export_file_name(shown_server, QDate::currentDate());
    const QString file =
        QFileDialog::getSaveFileName(this, QStringLiteral("Exportar CSV"), suggested, QStringLiteral("CSV (*.csv)"));
    if (!file.isEmpty())
        export_history_to(file);
}

void AppStreaming::export_history_to(const QString& file)
{
    const QString reason = save_csv(file, points_shown(now_ms(), Sources::read));
    if (!reason.isEmpty())
        QMessageBox::warning(this, QStringLiteral("Exportar CSV"),
                             QStringLiteral("No se pudo exportar el historial a %1: %2").arg(file, reason));
}

// The history is kept beside the window: when it fails, a diagnostic line
// says why and the window goes on as before, to try again at the next refresh.
template <typename Work>
bool AppStreaming::with_history(Work work)
{
    bool done = true;
    try {
        work();
    } catch (const std::exception& failure) {
        print_diagnostic("Error en el historial: ", failure.what());
        done = false;
    }
    if (const std::optional<MovedAside> moved = history.take_moved_aside())
        say_moved_aside(*moved);
    return done;
}

void AppStreaming::say_moved_aside(const MovedAside& moved)
{
    chart->show_notice(moved_aside_notice(moved));
    const std::string aside = moved.moved_to.toStdString();
    if (!moved.damaged)
        print_diagnostic("Error en el historial: ", "el archivo no era un historial de este programa; se apartó como "
                                                        + aside + " sin tocarlo y se empezó uno nuevo");
    else if (moved.rows_salvaged > 0)
        print_diagnostic("Error en el historial: ", "el archivo estaba dañado; se recuperaron "
                                                        + std::to_string(moved.rows_salvaged)
                                                        + " filas en uno nuevo y el dañado se apartó como " + aside);
    else
        print_diagnostic("Error en el historial: ",
                         "el archivo estaba dañado; se apartó como " + aside + " y se empezó uno nuevo");
}

// The audience report of the stream the window follows, one window for the program's life.
void AppStreaming::show_report()
{
    if (!report)
        report = new ReportWindow(report_source, now_ms, local_zone(), this);
    report->show();
    report->raise();
    report->activateWindow();
}

void AppStreaming::show_in_card(const QString& text)
{
    lbl_datos->setText(text);
    // The card's new height reaches the window's layout only through a posted
    // event while the window is shown; it is wanted now.
    card_widget->updateGeometry();
    place->content_changed();
}

void AppStreaming::show_other_failure(const std::string& description)
{
    lbl_estado->setText(QStringLiteral("Error al procesar la respuesta."));
    print_diagnostic("Error detallado: ", description);
}

void AppStreaming::closeEvent(QCloseEvent* event)
{
    guardar_config();
    event->accept();
}
