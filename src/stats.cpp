#include "stats.h"

#include "diagnostics.h"
#include "readers/failures.h"
#include "readers/readers.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

namespace {

const QString default_host = QStringLiteral("stream.quentova.com");
const QString default_puerto = QStringLiteral("8004");
const QString default_tipo = QStringLiteral("Icecast");
const QRect default_geometry(200, 200, 450, 520);
const QSize minimum_size(400, 480);
constexpr int refresh_interval_ms = 15000;
constexpr int largest_nudge = 8; // pixels a window manager may move a window it frames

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

bool on_a_screen(const QRect& place)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    return std::any_of(screens.begin(), screens.end(),
                       [&](const QScreen* screen) { return screen->availableGeometry().intersects(place); });
}

// The area, free of panels and task bars, of the screen that shows the middle of a place.
QRect available_area(const QRect& place)
{
    const QScreen* screen = QGuiApplication::screenAt(place.center());
    return (screen ? screen : QGuiApplication::primaryScreen())->availableGeometry();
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
    place(config.geometry.value_or(default_geometry));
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

    consultar_streaming();
}

// The stored position is the frame's top-left corner, as pos() gives it and
// move() takes it; a place that no screen shows any more (a monitor unplugged)
// falls back to the default one, so that the window stays within reach.
void AppStreaming::place(const QRect& stored)
{
    fit_to_screen(QRect(on_a_screen(stored) ? stored.topLeft() : default_geometry.topLeft(), stored.size()));
}

// What the window is asked to be: where the user last put it, or, while it
// stands where fit_to_screen() put it, what that call was asked. The window
// system may nudge a window's edges by a few pixels as it frames it (Wine at
// 125 % and 150 % does, and each start would creep), which is no move of the user's.
QRect AppStreaming::asked() const
{
    const QRect shown(pos(), size());
    const bool as_fitted = std::abs(shown.left() - fitted_geometry.left()) <= largest_nudge
                           && std::abs(shown.top() - fitted_geometry.top()) <= largest_nudge
                           && std::abs(shown.right() - fitted_geometry.right()) <= largest_nudge
                           && std::abs(shown.bottom() - fitted_geometry.bottom()) <= largest_nudge;
    return as_fitted ? asked_geometry : shown;
}

// What the settings file keeps: the place and size asked, grown to what the card
// needs, so that a window made smaller to fit a small screen keeps its size.
QRect AppStreaming::kept_geometry() const
{
    const QRect wanted = asked();
    return {wanted.topLeft(), wanted.size().expandedTo(minimumSize())};
}

// Puts the window where it is asked, at least at the minimum size and as tall as
// the card needs, but never larger than the available area of its screen, frame
// included, nor reaching past its right or bottom edge, so that the status line
// is in view; a card taller than that shows what fits.
void AppStreaming::fit_to_screen(const QRect& wanted)
{
    const QRect area = available_area(wanted);
    fitted_frame = frame_margins(*this);
    const QSize room = area.size().shrunkBy(fitted_frame);
    const int card_height = centralWidget() ? centralWidget()->layout()->totalHeightForWidth(minimum_size.width()) : 0;
    const QSize least = QSize(minimum_size.width(), std::max(minimum_size.height(), card_height)).boundedTo(room);
    const QSize grown = wanted.size().expandedTo(least);
    const QSize shown = grown.boundedTo(room);
    const QSize framed = shown.grownBy(fitted_frame);
    // A side that reaches past the area's far edge is moved back within it; a
    // shortened one, as long as the area, starts at its edge. Where the user has
    // just put the window stays as it is, unless its size has to change.
    const auto start_within = [](int start, int length, int area_start, int area_length) {
        const int area_end = area_start + area_length;
        return start + length > area_end || length == area_length ? area_end - length : start;
    };
    const bool users_place = isVisible() && wanted == QRect(pos(), size()) && shown == size();
    const QPoint corner = users_place ? wanted.topLeft()
                                      : QPoint(start_within(wanted.x(), framed.width(), area.left(), area.width()),
                                               start_within(wanted.y(), framed.height(), area.top(), area.height()));
    if (lbl_datos) // lines that do not all fit are cut at the bottom, not at both ends
        lbl_datos->setAlignment(Qt::AlignLeft | (card_height > room.height() ? Qt::AlignTop : Qt::AlignVCenter));

    setMinimumSize(least);
    move(corner);
    resize(shown);
    asked_geometry = wanted;
    fitted_geometry = QRect(pos(), size());
}

// The frame's size is known only once the window system has framed the window,
// after it was first placed: it is fitted again then.
void AppStreaming::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    if (frame_margins(*this) != fitted_frame)
        fit_to_screen(asked());
}

StoredSettings AppStreaming::cargar_config()
{
    return load_settings(CONFIG_FILE());
}

void AppStreaming::guardar_config()
{
    save_settings(CONFIG_FILE(), {kept_geometry(), input_url->text().trimmed(), input_puerto->text().trimmed(),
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
    // Long lines wrap; when even the narrowest window cannot hold them all, the
    // window grows as far as its screen allows.
    fit_to_screen(asked());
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
