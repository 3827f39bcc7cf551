#pragma once

#include "readers/http_client.h"
#include "settings/settings.h"

#include <QMainWindow>
#include <QMargins>

class QComboBox;
class QLabel;
class QLineEdit;
class QTimer;
class QWidget;

// The monitor's one window: the server fields, the card with the last summary
// and the status line, refreshed at start, every 15 s and on each click.
class AppStreaming : public QMainWindow
{
    Q_OBJECT

public:
    explicit AppStreaming(HttpClient& client = default_http_client());

    StoredSettings cargar_config();
    void guardar_config();

public slots:
    void consultar_streaming();

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool nativeEvent(const QByteArray& event_type, void* message, qintptr* result) override;

private:
    QRect normal_place() const;
    QSize needed_size() const;
    void keep_users_place();
    void fit_window();
    void place_window();
    QMargins known_frame() const;
    void fit_soon(void (AppStreaming::*fit)());
    void make_room();
    void show_what_fits(const QSize& least, const QSize& needed);
    void end_framing();
    void watch_screens();
    void keep_frame_dark();
    void show_in_card(const QString& text);
    void show_other_failure(const std::string& description);

    HttpClient& client;
    QLabel* lbl_banner = nullptr;
    QComboBox* combo_tipo = nullptr;
    QLineEdit* input_url = nullptr;
    QLineEdit* input_puerto = nullptr;
    QWidget* card_widget = nullptr;
    QLabel* lbl_datos = nullptr;
    QLabel* lbl_estado = nullptr;
    QTimer* timer = nullptr;
    QTimer* framing_timer = nullptr;
    QRect asked_geometry;  // where the user, or the settings file, last asked the window to be
    QRect placed_geometry; // where the program last put it
    QMargins placed_frame; // the frame it reckoned with
    bool framing = true;   // the window system is still framing the window it first showed
    bool fit_due = false;  // a fit waits for the window to be normal again
    bool fit_queued = false;
    bool placing = false; // a fit is moving the window
};
