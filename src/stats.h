#pragma once

#include "diagnostics/diagnostics.h"
#include "history/history.h"
#include "history/store.h"
#include "history/stored_report.h"
#include "readers/http_client.h"
#include "settings/settings.h"

#include <QMainWindow>

class HistoryChart;
class OffAirAlerts;
class QComboBox;
class QLabel;
class QLineEdit;
class QTimer;
class QWidget;
class ReportWindow;
class WindowPlace;
struct ServerAnswer;

// The monitor's one window: the server fields, the card with the last summary
// and the status line, refreshed at start, every 15 s and on each click.
class AppStreaming : public QMainWindow
{
    Q_OBJECT

public:
    // `history_file`: where the listener history is kept.
    explicit AppStreaming(HttpClient& client = default_http_client(),
                          const QString& history_file = default_history_file());

    StoredSettings cargar_config();
    void guardar_config();

    // Writes the range the chart shows to `file` as CSV; a message says why when it cannot.
    void export_history_to(const QString& file);

public slots:
    void consultar_streaming();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool nativeEvent(const QByteArray& event_type, void* message, qintptr* result) override;

private:
    void keep_frame_dark();
    void show_in_card(const QString& text);
    void show_answer(const ServerAnswer& answer);
    void show_other_failure(const std::string& description);
    void refreshed(const ServerKey& server, const Refresh& refresh);
    bool has_answered(const ServerKey& server, const Refresh& refresh);
    void say_moved_aside(const MovedAside& moved);
    void show_report();
    template <typename Work>
    bool with_history(Work work);
    std::vector<HistoryPoint> points_shown(std::int64_t now, Sources sources);
    void range_chosen(HistoryRange range);
    void show_history();
    void export_history();

    HttpClient& client;
    QLabel* lbl_banner = nullptr;
    QComboBox* combo_tipo = nullptr;
    QLineEdit* input_url = nullptr;
    QLineEdit* input_puerto = nullptr;
    QWidget* card_widget = nullptr;
    QLabel* lbl_datos = nullptr;
    HistoryChart* chart = nullptr;
    QLabel* lbl_estado = nullptr;
    QTimer* timer = nullptr;
    WindowPlace* place = nullptr;
    OffAirAlerts* alerts = nullptr;
    HistoryStore history;
    QString range_file;     // where the range the chart shows is kept
    ServerKey shown_server; // the server of the last refresh, whose history the chart shows
    StoredReport report_source{history, shown_server,
                               [](const std::string& reason) { print_diagnostic("Error en el historial: ", reason); }};
    ReportWindow* report = nullptr; // made when first asked for
};
