#include "stats.h"

#include "dark_frame.h"
#include "diagnostics.h"
#include "placement.h"
#include "readers/failures.h"
#include "readers/readers.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <utility>

namespace {

const QString default_host = QStringLiteral("stream.quentova.com");
const QString default_puerto = QStringLiteral("8004");
const QString default_tipo = QStringLiteral("Icecast");
const QRect default_geometry(default_place, QSize(450, 520));
const QSize minimum_size(400, 480);
constexpr int refresh_interval_ms = 15000;
// How long after the window is first shown the window system may still be framing it.
constexpr std::chrono::milliseconds framing_time(3000);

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

// The free areas of the screens, the primary screen's first.
QList<QRect> screen_areas()
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    QList<QRect> areas;
    if (primary)
        areas << primary->availableGeometry();
    for (const QScreen* screen : QGuiApplication::screens())
        if (screen != primary)
            areas << screen->availableGeometry();
    return areas;
}

// The widths of the frame that the window system draws around a window.
QMargins frame_margins(const QWidget& window)
{
    const QRect outer = window.frameGeometry();
    const QRect inner = window.geometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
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

} // namespace

AppStreaming::AppStreaming(HttpClient& client) : client(client)
{
    setWindowTitle(QStringLiteral("Monitor Streaming QUENTOVA"));
    const StoredSettings config = cargar_config();
    asked_geometry = reachable(config.geometry.value_or(default_geometry), screen_areas());
    fit_window();
    watch_screens();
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
    main_layout->addWidget(card_widget);

    lbl_estado = named(new QLabel(QStringLiteral("Listo. Actualización automática cada 15 segundos.")), "lbl_estado");
    lbl_estado->setTextFormat(Qt::PlainText);
    lbl_estado->setStyleSheet(QStringLiteral("color: #888888; font-size: 9pt;"));
    main_layout->addWidget(lbl_estado);

    timer = named(new QTimer(this), "timer");
    connect(timer, &QTimer::timeout, this, &AppStreaming::consultar_streaming);
    timer->start(refresh_interval_ms);
    framing_timer = named(new QTimer(this), "framing_timer");
    framing_timer->setSingleShot(true);
    framing_timer->setInterval(framing_time);
    connect(framing_timer, &QTimer::timeout, this, &AppStreaming::end_framing);

    consultar_streaming();
}

// The window's normal geometry, as the settings file keeps it: the frame's
// top-left corner and the inner size. While the window is maximized or full
// screen, Qt keeps its normal geometry, without the frame, apart.
QRect AppStreaming::normal_place() const
{
    if (!isMaximized() && !isFullScreen())
        return {pos(), size()};
    const QRect normal = normalGeometry();
    return {normal.topLeft() - QPoint(placed_frame.left(), placed_frame.top()), normal.size()};
}

// The least inner size for the content: the minimum size, and the card's height.
QSize AppStreaming::needed_size() const
{
    const int card_height = centralWidget() ? centralWidget()->layout()->totalHeightForWidth(minimum_size.width()) : 0;
    return {minimum_size.width(), std::max(minimum_size.height(), card_height)};
}

// A window that no longer stands where the program put it was moved or resized
// by the user: from then on that is the place asked for.
void AppStreaming::keep_users_place()
{
    const QRect shown = normal_place();
    if (!placed_geometry.isNull() && moved_by_user(placed_geometry, shown, framing))
        asked_geometry = placed_geometry = shown;
}

// Fits the window to where it is asked, the user's own place first.
void AppStreaming::fit_window()
{
    keep_users_place();
    place_window();
}

// Puts a normal window where the placement asks; a maximized, minimized or full
// screen one is left to the window system and fitted once it is normal again.
void AppStreaming::place_window()
{
    fit_due = placed_by_window_system(windowState());
    if (fit_due)
        return;
    const QScopedValueRollback<bool> guard(placing, true);
    const QMargins frame = known_frame();
    const QSize needed = needed_size();
    const Placement placement = fit(asked_geometry, needed, frame, screen_areas());
    show_what_fits(placement.least, needed);
    move(placement.geometry.topLeft());
    resize(placement.geometry.size());
    placed_geometry = QRect(pos(), size());
    placed_frame = frame;
}

// The frame around the window; while the window system has yet to draw it, or
// has taken it off for full screen, the last one known.
QMargins AppStreaming::known_frame() const
{
    const QMargins frame = frame_margins(*this);
    return frame.isNull() ? placed_frame : frame;
}

// Runs `fit` once the event loop has finished what is under way (a screen's
// change, a window made normal again), instead of from inside it.
void AppStreaming::fit_soon(void (AppStreaming::*fit)())
{
    if (std::exchange(fit_queued, true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this, fit] {
            fit_queued = false;
            (this->*fit)();
        },
        Qt::QueuedConnection);
}

// Long lines in the card wrap; when the normal window cannot hold them all, it
// grows as far as its screen allows.
void AppStreaming::make_room()
{
    const QRect shown = normal_place();
    const QSize needed = needed_size();
    const QSize least = fit(shown, needed, frame_margins(*this), screen_areas()).least;
    if (shown.size().expandedTo(least) == shown.size())
        show_what_fits(least, needed);
    else
        fit_window();
}

// The window cannot be made smaller than its content needs; a card taller than
// the screen allows is cut at the bottom, not at both ends.
void AppStreaming::show_what_fits(const QSize& least, const QSize& needed)
{
    setMinimumSize(least);
    if (lbl_datos)
        lbl_datos->setAlignment(Qt::AlignLeft | (least.height() < needed.height() ? Qt::AlignTop : Qt::AlignVCenter));
}

// The window system has framed the window: an edge it shifted by a few pixels
// is now where the program put the window, and any later move is the user's.
void AppStreaming::end_framing()
{
    keep_users_place();
    placed_geometry = normal_place();
    framing = false;
}

// A screen added, removed, resized, rescaled or with panels moved: the window
// is fitted to what the screens are now.
void AppStreaming::watch_screens()
{
    const auto refit = [this] { fit_soon(&AppStreaming::fit_window); };
    const auto watch = [this, refit](const QScreen* screen) {
        connect(screen, &QScreen::geometryChanged, this, refit);
        connect(screen, &QScreen::availableGeometryChanged, this, refit);
        connect(screen, &QScreen::logicalDotsPerInchChanged, this, refit);
    };
    for (const QScreen* screen : QGuiApplication::screens())
        watch(screen);
    connect(qApp, &QGuiApplication::screenAdded, this, [watch, refit](const QScreen* screen) {
        watch(screen);
        refit();
    });
    connect(qApp, &QGuiApplication::screenRemoved, this, refit);
    connect(qApp, &QGuiApplication::primaryScreenChanged, this, refit);
}

void AppStreaming::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    ask_for_dark_frame(*this); // the native window exists now, and is not yet on the screen
    if (framing && !framing_timer->isActive())
        framing_timer->start();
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

// The frame's size is known only once the window system has framed the window,
// after it was first placed: it is fitted again then, at once, while the window
// system is still placing it (under Wine a fit queued until later lands a few
// pixels off), but not from inside a fit's own move.
void AppStreaming::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    if (framing && !placing && frame_margins(*this) != placed_frame)
        fit_window();
}

// A window left maximized, minimized or full screen while it needed a fit gets
// it once normal again; a new palette or theme may have reset the dark frame.
void AppStreaming::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::ThemeChange)
        keep_frame_dark();
    if (event->type() != QEvent::WindowStateChange)
        return;
    const bool was_normal = !placed_by_window_system(static_cast<QWindowStateChangeEvent*>(event)->oldState());
    const bool is_normal = !placed_by_window_system(windowState());
    if (was_normal && !is_normal)
        keep_users_place(); // what the user did to the normal window before handing it over
    else if (is_normal && fit_due)
        fit_soon(&AppStreaming::place_window); // the window system may still be restoring its geometry
}

StoredSettings AppStreaming::cargar_config()
{
    return load_settings(CONFIG_FILE());
}

void AppStreaming::guardar_config()
{
    keep_users_place();
    save_settings(CONFIG_FILE(), {kept_geometry(asked_geometry, minimumSize()), input_url->text().trimmed(),
                                  input_puerto->text().trimmed(), combo_tipo->currentText()});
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
    const std::string url_limpia = clean_host(url.toStdString());
    lbl_estado->setText(QStringLiteral("Consultando servidor..."));
    lbl_estado->repaint(); // the request blocks the event loop, which would paint it only afterwards
    const BusyCursor busy;
    try {
        const Reader reader = reader_for(tipo.toStdString());
        if (!reader)
            throw OtherFailure("tipo de servidor desconocido: " + tipo.toStdString());
        const std::string texto = reader(client, url_limpia, puerto.toStdString(), request_headers());
        show_in_card(QString::fromStdString(texto));
        lbl_estado->setText(QStringLiteral("Datos actualizados correctamente."));
        guardar_config();
    } catch (const ConnectionFailure&) {
        lbl_estado->setText(QStringLiteral("Error: No se pudo conectar al servidor."));
        show_in_card(QStringLiteral("Servidor inalcanzable o apagado."));
    } catch (const std::exception& failure) {
        show_other_failure(failure.what());
    } catch (...) {
        show_other_failure("fallo desconocido");
    }
}

void AppStreaming::show_in_card(const QString& text)
{
    lbl_datos->setText(text);
    // The card's new height reaches the window's layout only through a posted
    // event while the window is shown; it is wanted now.
    card_widget->updateGeometry();
    make_room();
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
