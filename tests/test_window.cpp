#include "history/history_chart.h"
#include "history/store.h"
#include "readers/failures.h"
#include "stats.h"

#include "event_loop_wait.h"
#include "fake_http_client.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <thread>

namespace {

using namespace std::chrono_literals;

const std::string icecast_body = R"({"icestats":{"source":{"listeners":5,"max_listeners":100,"server_start":"ayer"}}})";
const QString icecast_summary_text = QStringLiteral("🌐 Servidor: radio.example:8000\n👥 Oyentes Actuales: 5\n"
                                                    "📈 Máximo Oyentes: 100\n🕒 Inicio Transmisión: ayer\n"
                                                    "🎵 Sonando: No disponible");

HttpResponse answer_icecast(const std::string&)
{
    return {icecast_body, "application/json"};
}

// Each test runs in a scratch working directory, where the window keeps its settings file.
class Window : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.isValid());
        QDir::setCurrent(scratch.path());
    }
    void TearDown() override { QDir::setCurrent(QDir::tempPath()); }

    void write_settings(const QByteArray& content)
    {
        QFile file(settings_path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        written = content;
    }
    QString settings_path() const { return scratch.filePath(QStringLiteral("test_window.json")); }
    QString history_file() const { return scratch.filePath(QStringLiteral("quentova-stats/historial.sqlite3")); }
    // The geometry in the settings file, as JSON.
    std::string stored_geometry() const
    {
        QFile saved(settings_path());
        EXPECT_TRUE(saved.open(QIODevice::ReadOnly));
        return nlohmann::json::parse(saved.readAll().toStdString(), nullptr, false)["geometry"].dump();
    }
    // True once the window has rewritten the file that the test wrote.
    bool settings_saved() const
    {
        QFile file(settings_path());
        return file.open(QIODevice::ReadOnly) && file.readAll() != written;
    }

    template <typename Widget>
    static Widget* child(const AppStreaming& window, const char* name)
    {
        auto* widget = window.findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    static QString text_of(const AppStreaming& window, const char* label)
    {
        return child<QLabel>(window, label)->text();
    }
    static void set_field(const AppStreaming& window, const char* name, const QString& text)
    {
        child<QLineEdit>(window, name)->setText(text);
    }
    static void click(const AppStreaming& window) { child<QPushButton>(window, "btn_guardar")->click(); }

    QTemporaryDir scratch;
    QByteArray written;
    FakeHttpClient client{answer_icecast};
};

TEST_F(Window, OpensWithDefaultsAndRefreshesBeforeItIsShown)
{
    client.answer = [](const std::string&) -> HttpResponse { throw ConnectionFailure("refused"); };
    const AppStreaming window(client, history_file());

    EXPECT_EQ(client.asked, std::vector<std::string>{"http://stream.quentova.com:8004/status-json.xsl"});
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), "Monitor Streaming QUENTOVA");
    EXPECT_EQ(window.geometry(), QRect(200, 200, 450, 520));
    EXPECT_EQ(window.minimumSize(), QSize(400, 480));
    const auto* combo_tipo = child<QComboBox>(window, "combo_tipo");
    EXPECT_EQ(combo_tipo->count(), 2);
    EXPECT_EQ(combo_tipo->itemText(0), "Icecast");
    EXPECT_EQ(combo_tipo->itemText(1), "Shoutcast v2");
    EXPECT_EQ(combo_tipo->currentText(), "Icecast");
    EXPECT_EQ(child<QLineEdit>(window, "input_url")->text(), "stream.quentova.com");
    EXPECT_EQ(child<QLineEdit>(window, "input_puerto")->text(), "8004");
    EXPECT_EQ(text_of(window, "lbl_tipo"), "Tipo de Servidor:");
    EXPECT_EQ(text_of(window, "lbl_url"), "URL del Stream:");
    EXPECT_EQ(text_of(window, "lbl_puerto"), "Puerto:");
    EXPECT_EQ(child<QLabel>(window, "lbl_url")->buddy(), child<QLineEdit>(window, "input_url"));
    EXPECT_EQ(child<QPushButton>(window, "btn_guardar")->text(), "Conectar y Actualizar");
    EXPECT_TRUE(text_of(window, "lbl_banner").contains("href=\"https://www.quentova.com\""));
    EXPECT_TRUE(text_of(window, "lbl_banner").contains(">Servicio de QUENTOVA</a>"));
    EXPECT_EQ(child<QLabel>(window, "lbl_banner")->height(), 45);

    const auto* timer = child<QTimer>(window, "timer");
    EXPECT_TRUE(timer->isActive());
    EXPECT_FALSE(timer->isSingleShot());
    EXPECT_EQ(timer->interval(), 15000);
    EXPECT_EQ(text_of(window, "lbl_estado"), "Error: No se pudo conectar al servidor.");
    EXPECT_EQ(text_of(window, "lbl_datos"), "Servidor inalcanzable o apagado.");
}

TEST_F(Window, EmptyInputFirstRefreshLeavesInitialCard)
{
    write_settings(R"({"url": " \t", "puerto": "8000"})");
    const AppStreaming window(client, history_file());
    EXPECT_TRUE(client.asked.empty());
    EXPECT_EQ(text_of(window, "lbl_datos"), "Iniciando conexión...");
    EXPECT_EQ(text_of(window, "lbl_estado"), "Error: URL o puerto vacíos.");
    EXPECT_FALSE(settings_saved());
}

// One refresh after construction, by a click, for each row of the message table.
struct RefreshCase
{
    const char* name;
    QString url;
    QString puerto;
    FakeHttpClient::Answer answer;
    QString estado;
    QString datos;
    std::string output;
    bool saves;
    QString tipo = QStringLiteral("Icecast");
};

void PrintTo(const RefreshCase& row, std::ostream* out)
{
    *out << row.name;
}

class Refresh : public Window, public testing::WithParamInterface<RefreshCase>
{
};

TEST_P(Refresh, ShowsOutcomeAndSavesOnlyOnSuccess)
{
    const RefreshCase& row = GetParam();
    write_settings(R"({"url": ""})");
    AppStreaming window(client, history_file());
    client.answer = row.answer;
    set_field(window, "input_url", row.url);
    set_field(window, "input_puerto", row.puerto);
    child<QComboBox>(window, "combo_tipo")->setCurrentText(row.tipo);

    testing::internal::CaptureStdout();
    click(window);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), row.output);
    EXPECT_EQ(text_of(window, "lbl_estado"), row.estado);
    EXPECT_EQ(text_of(window, "lbl_datos"), row.datos);
    EXPECT_EQ(settings_saved(), row.saves);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the busy cursor is gone on every way out";
}

INSTANTIATE_TEST_SUITE_P(
    MessageTable, Refresh,
    testing::Values(RefreshCase{"empty_host", " ", "8000", answer_icecast, "Error: URL o puerto vacíos.",
                                "Iniciando conexión...", "", false},
                    RefreshCase{"empty_port", "radio.example", "\t", answer_icecast, "Error: URL o puerto vacíos.",
                                "Iniciando conexión...", "", false},
                    RefreshCase{"success", " https://radio.example/ ", " 8000 ", answer_icecast,
                                "Datos actualizados correctamente.", icecast_summary_text, "", true},
                    RefreshCase{"connection_failure", "radio.example", "8000",
                                [](const std::string&) -> HttpResponse { throw ConnectionFailure("refused"); },
                                "Error: No se pudo conectar al servidor.", "Servidor inalcanzable o apagado.", "",
                                false},
                    RefreshCase{"other_failure", "radio.example", "8000",
                                [](const std::string&) {
                                    return HttpResponse{"<html></html>", "text/html"};
                                },
                                "Error al procesar la respuesta.", "Iniciando conexión...",
                                "Error detallado: la respuesta no es JSON válido (byte 1)\n", false},
                    RefreshCase{"host_of_only_a_scheme_fails_as_the_client_says", "http://", "8000",
                                [](const std::string& url) -> HttpResponse {
                                    if (url != "http://:8000/status-json.xsl")
                                        throw ConnectionFailure("unexpected address");
                                    throw OtherFailure("dirección de petición no válida");
                                },
                                "Error al procesar la respuesta.", "Iniciando conexión...",
                                "Error detallado: dirección de petición no válida\n", false},
                    RefreshCase{"short_shoutcast_status_line_is_no_success", "radio.example", "8000",
                                [](const std::string&) {
                                    return HttpResponse{"<html><body>Not found</body></html>", "text/html"};
                                },
                                "Error al procesar la respuesta.", "Iniciando conexión...",
                                "Error detallado: la respuesta de /7.html no es una línea de estado de Shoutcast v2 "
                                "(1 campos separados por comas, se esperaban 7)\n",
                                false, QStringLiteral("Shoutcast v2")}),
    [](const testing::TestParamInfo<RefreshCase>& info) { return std::string(info.param.name); });

TEST_F(Window, OtherFailureKeepsThePreviousCard)
{
    write_settings(R"({"url": "radio.example", "puerto": "8000"})");
    client.answer = [](const std::string&) -> HttpResponse { throw ConnectionFailure("refused"); };
    AppStreaming window(client, history_file());
    client.answer = [](const std::string&) { return HttpResponse{"[]", ""}; };
    testing::internal::CaptureStdout();
    click(window);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(text_of(window, "lbl_estado"), "Error al procesar la respuesta.");
    EXPECT_EQ(text_of(window, "lbl_datos"), "Servidor inalcanzable o apagado.");
}

TEST_F(Window, TimerTickRefreshes)
{
    write_settings(R"({"url": "radio.example", "puerto": "8000"})");
    AppStreaming window(client, history_file());
    QMetaObject::invokeMethod(child<QTimer>(window, "timer"), "timeout");
    EXPECT_EQ(client.asked.size(), 2u);
}

TEST_F(Window, ClickDoesNotMoveTheNextTick)
{
    write_settings(R"({"url": "radio.example", "puerto": "8000"})");
    AppStreaming window(client, history_file());
    const auto* timer = child<QTimer>(window, "timer");
    client.answer = [](const std::string& url) {
        std::this_thread::sleep_for(300ms); // a slow server; the timer keeps counting meanwhile
        return answer_icecast(url);
    };
    const int before = timer->remainingTime();
    click(window);
    EXPECT_EQ(client.asked.size(), 2u);
    EXPECT_LE(timer->remainingTime(), before - 250);
}

TEST_F(Window, WaitIsShownAndAClickMeanwhileWaitsItsTurn)
{
    write_settings(R"({"url": "radio.example", "puerto": "8000"})");
    AppStreaming window(client, history_file());
    window.show();
    QApplication::processEvents();
    auto* estado = child<QLabel>(window, "lbl_estado");
    auto* button = child<QPushButton>(window, "btn_guardar");
    const auto on_screen = [&] {
        const QPoint at = estado->mapTo(&window, QPoint());
        const QPixmap shown =
            window.screen()->grabWindow(window.winId(), at.x(), at.y(), estado->width(), estado->height());
        return shown.toImage().convertToFormat(QImage::Format_RGB32);
    };
    const QImage before = on_screen();
    int under_way = 0;
    client.answer = [&](const std::string& url) -> HttpResponse {
        EXPECT_EQ(++under_way, 1) << "requests never overlap";
        EXPECT_EQ(estado->text(), "Consultando servidor...");
        const QImage during = on_screen();
        EXPECT_NE(during, before);
        EXPECT_EQ(during, estado->grab().toImage().convertToFormat(QImage::Format_RGB32));
        const QCursor* cursor = QGuiApplication::overrideCursor();
        EXPECT_TRUE(cursor && cursor->shape() == Qt::WaitCursor) << "a busy cursor over the window";
        if (client.asked.size() == 2) // a second click while the first one's request waits
            QMetaObject::invokeMethod(button, &QPushButton::click, Qt::QueuedConnection);
        --under_way;
        return answer_icecast(url);
    };
    click(window);
    EXPECT_EQ(client.asked.size(), 2u);
    QApplication::processEvents();
    EXPECT_EQ(client.asked.size(), 3u);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(Window, ShoutcastSelectionShowsItsSummary)
{
    write_settings(R"({"url": "radio.example", "puerto": "8000", "tipo": "Shoutcast v2"})");
    client.answer = [](const std::string&) {
        return HttpResponse{R"({"currentlisteners":12,"maxlisteners":100,"uniquelisteners":10,"songtitle":"Canción"})",
                            "application/json"};
    };
    const AppStreaming window(client, history_file());
    EXPECT_EQ(client.asked, std::vector<std::string>{"http://radio.example:8000/stats?sid=1&json=1"});
    EXPECT_EQ(child<QComboBox>(window, "combo_tipo")->currentText(), "Shoutcast v2");
    EXPECT_EQ(text_of(window, "lbl_datos"), "🌐 Servidor: radio.example:8000\n👥 Oyentes Actuales: 12\n"
                                            "📈 Máximo Oyentes: 100\n👤 Oyentes Únicos: 10\n🎵 Sonando: Canción");
}

TEST_F(Window, CloseSavesTheFields)
{
    write_settings(R"({"url": ""})");
    AppStreaming window(client, history_file());
    set_field(window, "input_url", QStringLiteral("  radio.example "));
    EXPECT_TRUE(window.close());
    QFile saved(settings_path());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().contains("\"url\": \"radio.example\""));
}

TEST_F(Window, StoredSettingsReplaceTheDefaults)
{
    write_settings(R"({"geometry": [300, 110, 500, 600], "url": "radio.example", "puerto": "9000",
                       "tipo": "Shoutcast v2"})");
    client.answer = [](const std::string&) -> HttpResponse { throw ConnectionFailure("refused"); };
    const AppStreaming window(client, history_file());
    EXPECT_EQ(window.geometry(), QRect(300, 110, 500, 600));
    EXPECT_EQ(child<QLineEdit>(window, "input_url")->text(), "radio.example");
    EXPECT_EQ(child<QLineEdit>(window, "input_puerto")->text(), "9000");
    EXPECT_EQ(child<QComboBox>(window, "combo_tipo")->currentText(), "Shoutcast v2");
}

// Where a stored geometry opens the window's frame on the offscreen platform's
// 800 by 800 screen (with a frame of 2 px), and what closing the unmoved window
// stores, over three restarts. A window larger than the screen, reaching past
// its far edges or above its top, is made smaller or moved to fit it, and keeps
// its stored geometry; a place on no screen (where Windows parks a minimized
// window) opens, and is kept, at the default place. None of them is reported.
struct PlaceCase
{
    const char* name;
    QRect stored;
    QRect frame;
    QRect kept;
};

void PrintTo(const PlaceCase& row, std::ostream* out)
{
    *out << row.name;
}

class Placement : public Window, public testing::WithParamInterface<PlaceCase>
{
};

TEST_P(Placement, FrameOpensWhereItFitsAndRestartsKeepTheStoredGeometry)
{
    const PlaceCase& row = GetParam();
    const auto as_json = [](const QRect& geometry) {
        return QStringLiteral("[%1,%2,%3,%4]")
            .arg(geometry.x())
            .arg(geometry.y())
            .arg(geometry.width())
            .arg(geometry.height())
            .toStdString();
    };
    write_settings(QByteArray::fromStdString(R"({"url": "", "geometry": )" + as_json(row.stored) + "}"));
    for (int run = 1; run <= 3; ++run) {
        SCOPED_TRACE(testing::Message() << "run " << run);
        testing::internal::CaptureStdout();
        AppStreaming window(client, history_file());
        window.show();
        QApplication::processEvents();
        const QRect frame = window.frameGeometry();
        window.close();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "a place is no failure to report";
        EXPECT_EQ(frame, row.frame);
        EXPECT_EQ(stored_geometry(), as_json(row.kept));
    }
}

INSTANTIATE_TEST_SUITE_P(
    StoredPlaces, Placement,
    testing::Values(PlaceCase{"on_a_screen", QRect(300, 110, 450, 600), QRect(300, 110, 454, 604),
                              QRect(300, 110, 450, 600)},
                    PlaceCase{"partly_past_the_left_edge_and_above_the_top", QRect(-100, -50, 450, 520),
                              QRect(-100, 0, 454, 524), QRect(-100, -50, 450, 520)},
                    PlaceCase{"on_no_screen_opens_at_the_default_place", QRect(5000, 5000, 500, 560),
                              QRect(200, 200, 504, 564), QRect(200, 200, 500, 560)},
                    PlaceCase{"taller_than_the_screen", QRect(200, 200, 450, 1000), QRect(200, 0, 454, 800),
                              QRect(200, 200, 450, 1000)},
                    PlaceCase{"wider_than_the_screen", QRect(100, 150, 1200, 520), QRect(0, 150, 800, 524),
                              QRect(100, 150, 1200, 520)},
                    PlaceCase{"larger_than_the_screen_both_ways", QRect(300, 300, 900, 900), QRect(0, 0, 800, 800),
                              QRect(300, 300, 900, 900)},
                    PlaceCase{"reaching_past_the_bottom_right_corner", QRect(500, 400, 450, 520),
                              QRect(346, 276, 454, 524), QRect(500, 400, 450, 520)},
                    PlaceCase{"parked_where_windows_keeps_a_minimized_window", QRect(-32000, -32000, 450, 520),
                              QRect(200, 200, 454, 524), QRect(200, 200, 450, 520)},
                    PlaceCase{"hand_edited_huge_size_on_no_screen", QRect(-100000, 5000, 2147483000, 520),
                              QRect(0, 200, 800, 524), QRect(200, 200, 1 << 20, 520)},
                    PlaceCase{"whole_screen_of_a_maximized_close", QRect(0, -4, 800, 781), QRect(0, 0, 800, 785),
                              QRect(0, -4, 800, 781)}),
    [](const testing::TestParamInfo<PlaceCase>& info) { return std::string(info.param.name); });

// Every move or resize of the user's is kept, however small and however soon
// after the window appears that a user can make it: a refresh leaves it, and
// closing stores it, even a place past the screen's edge.
TEST_F(Window, EveryMoveOrResizeOfTheUsersIsStored)
{
    write_settings(R"({"url": "", "geometry": [300,110,450,520]})");
    const auto stored_after = [&](const QPoint& shift, const QSize& growth) {
        AppStreaming window(client, history_file());
        window.show();
        wait_for(users_reaction);
        window.move(window.pos() + shift);
        window.resize(window.size() + growth);
        click(window);
        window.close();
        return stored_geometry();
    };
    EXPECT_EQ(stored_after(QPoint(3, -3), QSize(0, -3)), "[303,107,450,517]");
    EXPECT_EQ(stored_after(QPoint(-100, -100), QSize(0, 0)), "[203,7,450,517]");
    EXPECT_EQ(stored_after(QPoint(0, 0), QSize(40, 0)), "[203,7,490,517]");
    EXPECT_EQ(stored_after(QPoint(500, 0), QSize(0, 0)), "[703,7,490,517]") << "a place past the edge the user chose";
}

// Once the window system has framed the window, a move of the user's is kept,
// the smallest too: a refresh leaves it, and closing stores it.
TEST_F(Window, OnceFramedTheSmallestMoveIsTheUsers)
{
    write_settings(R"({"url": "radio.example", "puerto": "8000", "geometry": [300,110,450,520]})");
    AppStreaming window(client, history_file());
    window.show();
    QApplication::processEvents();
    wait_for(framing_time); // the window system has framed the window
    wait_for(users_reaction);
    window.move(window.pos() + QPoint(5, 6));
    click(window);
    QApplication::processEvents();
    EXPECT_EQ(window.pos(), QPoint(305, 116));
    window.close();
    EXPECT_EQ(stored_geometry(), "[305,116,450,520]");
}

HttpResponse answer_longer_than_the_screen(const std::string&)
{
    QStringList words;
    for (int word = 0; word < 400; ++word)
        words << QStringLiteral("palabra%1").arg(word);
    return HttpResponse{R"({"icestats":{"source":{"listeners":2,"title":")" + words.join(' ').toStdString() + R"("}}})",
                        "application/json"};
}

// A maximized, minimized or full-screen window belongs to the window system: a
// refresh that needs more room leaves it as it is, closing stores the normal
// window, and the window is fitted to its card once it is normal again.
TEST_F(Window, RefreshLeavesTheWindowSystemsStatesAndCloseStoresTheNormalWindow)
{
    for (const Qt::WindowState state : {Qt::WindowMaximized, Qt::WindowMinimized, Qt::WindowFullScreen}) {
        SCOPED_TRACE(testing::Message() << "state " << state);
        write_settings(R"({"url": "radio.example", "puerto": "8000", "geometry": [300,110,450,520]})");
        AppStreaming window(client, history_file());
        window.show();
        QApplication::processEvents();
        window.setWindowState(state);
        QApplication::processEvents();
        const QRect shown = window.geometry();
        client.answer = answer_longer_than_the_screen;
        click(window);
        QApplication::processEvents();
        EXPECT_EQ(window.windowState(), state);
        EXPECT_EQ(window.geometry(), shown);
        EXPECT_EQ(stored_geometry(), "[300,110,450,520]") << "the save after the refresh";

        window.setWindowState(Qt::WindowNoState);
        QApplication::processEvents();
        EXPECT_EQ(window.frameGeometry().top(), 0) << "fitted to the card once normal";
        EXPECT_EQ(window.frameGeometry().height(), 800);
        window.setWindowState(state);
        QApplication::processEvents();
        window.close();
        EXPECT_EQ(stored_geometry(), "[300,110,450,796]");
        client.answer = answer_icecast;
    }
}

// A card longer than the screen cuts its text at the bottom, while the window
// takes the screen's height and keeps the status line in view.
TEST_F(Window, CardLongerThanTheScreenIsCutAndTheStatusLineStaysInView)
{
    write_settings(R"({"url": "stream.example.com", "puerto": "8000"})");
    client.answer = [](const std::string&) {
        QStringList words;
        for (int word = 0; word < 400; ++word)
            words << QStringLiteral("palabra%1").arg(word);
        return HttpResponse{R"({"icestats":{"source":{"listeners":2,"title":")" + words.join(' ').toStdString()
                                + R"("}}})",
                            "application/json"};
    };
    AppStreaming window(client, history_file());
    window.show();
    QApplication::processEvents();
    const QRect screen = window.screen()->availableGeometry();
    EXPECT_EQ(window.frameGeometry().top(), screen.top());
    EXPECT_EQ(window.frameGeometry().height(), screen.height());
    const auto* datos = child<QLabel>(window, "lbl_datos");
    EXPECT_GT(datos->heightForWidth(datos->width()), datos->height()) << "the text is longer than the card";
    EXPECT_EQ(datos->alignment(), Qt::AlignLeft | Qt::AlignTop);
    const auto* estado = child<QLabel>(window, "lbl_estado");
    EXPECT_TRUE(window.centralWidget()->rect().contains(estado->geometry()));
    EXPECT_GE(estado->height(), estado->sizeHint().height());
    EXPECT_EQ(estado->text(), "Datos actualizados correctamente.");

    window.close();
    QFile saved(settings_path());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(nlohmann::json::parse(saved.readAll().toStdString())["geometry"][3], window.height());
}

TEST_F(Window, TypeDifferingInCapitalsAndSmallSizeFallBack)
{
    write_settings(R"({"geometry": [10, 20, 100, 100], "url": "", "tipo": "shoutcast v2"})");
    const AppStreaming window(client, history_file());
    EXPECT_EQ(child<QComboBox>(window, "combo_tipo")->currentText(), "Icecast");
    EXPECT_EQ(window.size(), QSize(400, 480));
}

TEST_F(Window, InvalidFileIsReportedOnceThenReplacedBySuccess)
{
    write_settings("{\"url\": \"radio.example\",");
    testing::internal::CaptureStdout();
    const AppStreaming window(client, history_file());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error cargando config: JSON no válido (byte 25)\n");
    EXPECT_EQ(text_of(window, "lbl_estado"), "Datos actualizados correctamente.");
    QFile saved(settings_path());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(nlohmann::json::parse(saved.readAll().toStdString(), nullptr, false).is_object());
}

// A listener history that cannot be kept costs one diagnostic line a refresh
// and nothing else: the card, the status line and the settings are as before.
TEST_F(Window, HistoryThatCannotBeKeptPrintsALineEachRefreshAndHealsLater)
{
    const QString blocker = scratch.filePath(QStringLiteral("quentova-stats")); // a file where its folder goes
    write_settings(R"({"url": "radio.example", "puerto": "8000"})");
    QFile(blocker).open(QIODevice::WriteOnly);
    const std::string line = "Error en el historial: no se puede crear la carpeta " + blocker.toStdString() + "\n";

    testing::internal::CaptureStdout();
    const AppStreaming window(client, history_file());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), line);
    EXPECT_EQ(text_of(window, "lbl_datos"), icecast_summary_text);
    EXPECT_EQ(text_of(window, "lbl_estado"), "Datos actualizados correctamente.");
    EXPECT_TRUE(settings_saved());

    testing::internal::CaptureStdout();
    click(window);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), line);

    ASSERT_TRUE(QFile::remove(blocker));
    testing::internal::CaptureStdout();
    click(window);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(QFile::exists(history_file()));
}

// A timer refresh in the middle of typing a host leaves no trace: a host that
// never answered is not recorded, and the chart stays with the server before it.
TEST_F(Window, AHostThatNeverAnsweredLeavesNoTrace)
{
    write_settings(R"({"url": "radio.example", "puerto": "8000"})");
    client.answer = [](const std::string&) {
        return HttpResponse{R"({"icestats":{"source":{"listeners":5,"stream_start":"ayer"}}})", "application/json"};
    };
    AppStreaming window(client, history_file());
    const auto* chart = child<HistoryChart>(window, "chart_historial");
    const QString followed = chart->accessibleDescription();
    ASSERT_TRUE(followed.contains("Oyentes ahora: 5.")) << followed.toStdString();

    struct Typed
    {
        const char* host;
        std::function<HttpResponse(const std::string&)> answer;
        const char* status;
    };
    for (const Typed& typed :
         {Typed{"radio.exa", [](const std::string&) -> HttpResponse { throw ConnectionFailure("refused"); },
                "Error: No se pudo conectar al servidor."},
          Typed{"radio.exam",
                [](const std::string&) {
                    return HttpResponse{"<html>502</html>", "text/html", 502};
                },
                "Error al procesar la respuesta."}}) {
        client.answer = typed.answer;
        set_field(window, "input_url", QString::fromLatin1(typed.host));
        testing::internal::CaptureStdout();
        click(window);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(text_of(window, "lbl_estado"), typed.status) << typed.host;
        EXPECT_EQ(chart->accessibleDescription(), followed) << typed.host;
        EXPECT_FALSE(HistoryStore(history_file()).knows({"Icecast", typed.host, "8000", {}})) << typed.host;
    }
    EXPECT_TRUE(HistoryStore(history_file()).knows({"Icecast", "radio.example", "8000", {}}));
}

TEST_F(Window, DamagedHistoryIsMovedAsideAndSaid)
{
    QDir(scratch.path()).mkpath(QStringLiteral("quentova-stats"));
    QFile damaged(history_file());
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("no es SQLite");
    damaged.close();

    testing::internal::CaptureStdout();
    const AppStreaming window(client, history_file());
    const std::string printed = testing::internal::GetCapturedStdout();
    const std::string aside = (history_file() + QStringLiteral(".dañado-")).toStdString();
    EXPECT_TRUE(printed.starts_with("Error en el historial: el archivo estaba dañado; se apartó como " + aside))
        << printed;
    EXPECT_TRUE(printed.ends_with(" y se empezó uno nuevo\n")) << printed;
    EXPECT_EQ(text_of(window, "lbl_estado"), "Datos actualizados correctamente.");
    const QString description = child<HistoryChart>(window, "chart_historial")->accessibleDescription();
    EXPECT_TRUE(description.contains("El historial estaba dañado y se empezó uno nuevo; el archivo dañado está en "
                                     + history_file() + ".dañado-"))
        << description.toStdString();
}

TEST_F(Window, TheRangeChosenIsShownAgainAtTheNextStart)
{
    {
        AppStreaming window(client, history_file());
        auto* chart = child<HistoryChart>(window, "chart_historial");
        EXPECT_EQ(chart->range(), HistoryRange::day) << "the first start shows a day";
        QKeyEvent key_3(QEvent::KeyPress, Qt::Key_3, Qt::NoModifier, QStringLiteral("3"));
        QApplication::sendEvent(chart, &key_3);
        EXPECT_TRUE(chart->accessibleDescription().startsWith("Últimos 7 días."));
    }
    const AppStreaming window(client, history_file());
    const auto* chart = child<HistoryChart>(window, "chart_historial");
    EXPECT_EQ(chart->range(), HistoryRange::week);
    EXPECT_TRUE(chart->accessibleDescription().startsWith("Últimos 7 días."));
}

TEST_F(Window, TheReportShowsTheFollowedStreamsHistory)
{
    client.answer = [](const std::string&) {
        return HttpResponse{R"({"icestats":{"source":{"listeners":5,"stream_start":"ayer","title":"Una canción"}}})",
                            "application/json"};
    };
    AppStreaming window(client, history_file());
    auto* chart = child<HistoryChart>(window, "chart_historial");
    chart->actions()[1]->trigger();
    QWidget* report = nullptr;
    for (QWidget* each : QApplication::topLevelWidgets()) {
        if (each->windowTitle() == "Informe de audiencia" && each->isVisible())
            report = each;
    }
    ASSERT_NE(report, nullptr) << "no report window was shown";
    const auto* days = report->findChild<QAbstractItemView*>();
    ASSERT_NE(days, nullptr);
    bool peak_of_five = false;
    const QAbstractItemModel* model = days->model();
    for (int row = 0; row < model->rowCount(); ++row)
        peak_of_five = peak_of_five || model->index(row, 1).data().toString() == "5";
    EXPECT_TRUE(peak_of_five) << "the day's peak is the followed stream's 5 listeners";
    chart->actions()[1]->trigger();
    int shown = 0;
    for (QWidget* each : QApplication::topLevelWidgets())
        shown += each->windowTitle() == "Informe de audiencia" && each->isVisible();
    EXPECT_EQ(shown, 1) << "asked again, the one report comes to the front";
}

// The chart shows the current server's history as the window records it,
// over the range the user chooses, and exports that range.
TEST_F(Window, ChartShowsAndExportsTheCurrentServersHistory)
{
    qputenv("TZ", "UTC");
    tzset();
    write_settings(R"({"url": "radio.example", "puerto": "8000"})");
    const auto on_air = [](const std::string&) {
        return HttpResponse{R"({"icestats":{"source":{"listeners":5,"stream_start":"hoy"}}})", "application/json"};
    };
    // The history holds a refresh of the server on air a minute before the
    // window's first, which finds it unreachable: the history keeps one
    // refresh of a server per refresh interval, so presses in a row are one.
    {
        ::Refresh earlier;
        earlier.time_ms = now_ms() - 60000;
        earlier.listeners = 5;
        earlier.sources = {{"fuente 1", 5}};
        HistoryStore(history_file()).record({"Icecast", "radio.example", "8000", {}}, earlier);
    }
    client.answer = [](const std::string&) -> HttpResponse { throw ConnectionFailure("refused"); };
    AppStreaming window(client, history_file());
    auto* chart = child<HistoryChart>(window, "chart_historial");
    QWidget* after_button = child<QPushButton>(window, "btn_guardar")->nextInFocusChain();
    while (!(after_button->focusPolicy() & Qt::TabFocus))
        after_button = after_button->nextInFocusChain();
    EXPECT_EQ(after_button, chart) << "the chart comes after the button in the Tab order";
    EXPECT_TRUE(chart->accessibleDescription().startsWith("Últimas 24 horas. Sin conexión desde las "))
        << chart->accessibleDescription().toStdString();

    // Another server's history is its own.
    client.answer = on_air;
    set_field(window, "input_puerto", QStringLiteral("9000"));
    click(window);
    EXPECT_TRUE(chart->accessibleDescription().startsWith("Últimas 24 horas. Oyentes ahora: 5. Máximo: 5 a las "))
        << chart->accessibleDescription().toStdString();
    EXPECT_TRUE(chart->accessibleDescription().contains("Sin cortes.")) << chart->accessibleDescription().toStdString();

    // A press right after the refresh before is not recorded.
    set_field(window, "input_puerto", QStringLiteral("8000"));
    click(window);
    EXPECT_TRUE(chart->accessibleDescription().contains("Sin conexión desde las "))
        << chart->accessibleDescription().toStdString();
    QKeyEvent key_1(QEvent::KeyPress, Qt::Key_1, Qt::NoModifier, QStringLiteral("1"));
    QApplication::sendEvent(chart, &key_1);
    EXPECT_TRUE(chart->accessibleDescription().startsWith("Última hora."))
        << chart->accessibleDescription().toStdString();

    const QString exported = scratch.filePath(QStringLiteral("exportado.csv"));
    window.export_history_to(exported);
    QFile csv(exported);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = csv.readAll().split('\n');
    ASSERT_EQ(lines.size(), 4) << csv.fileName().toStdString();
    EXPECT_EQ(lines[0],
              "\xEF\xBB\xBFhora;desfase;resultado;oyentes actuales;oyentes únicos;total del servidor;fuente 1\r");
    EXPECT_TRUE(lines[1].endsWith(";+00:00;en el aire;5;;5;5\r")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].endsWith(";+00:00;sin conexión;;;;\r")) << lines[2].toStdString();
}

TEST_F(Window, AnotherWorkingDirectoryUsesAnotherFile)
{
    write_settings(R"({"url": "radio.example", "puerto": "8000"})");
    AppStreaming window(client, history_file());
    ASSERT_TRUE(settings_saved());
    QTemporaryDir elsewhere;
    QDir::setCurrent(elsewhere.path());
    window.close();
    EXPECT_TRUE(QFile::exists(elsewhere.filePath(QStringLiteral("test_window.json"))));
}

TEST_F(Window, CardShowsEveryWrappedLineWholeAtDefaultAndMinimumSize)
{
    write_settings(R"({"url": "stream.example.com", "puerto": "8000"})");
    client.answer = [](const std::string&) {
        return HttpResponse{R"json({"icestats":{"server_start":"Tue, 15 Dec 2026 05:13:11 +0000","source":{
            "listeners":2,"listener_peak":4,"stream_start":"Tue, 15 Dec 2026 05:13:11 +0000",
            "title":"Los Fabulosos Cadillacs &#8211; Matador (versi&#243;n en vivo desde el Estadio Obras, 1998)"}}})json",
                            "application/json"};
    };
    AppStreaming window(client, history_file());
    window.show();
    const auto* datos = child<QLabel>(window, "lbl_datos");
    for (const QSize size : {QSize(450, 520), QSize(400, 480)}) {
        window.resize(size);
        QApplication::processEvents();
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height() << " became " << window.width() << "x"
                                        << window.height());
        const QRect text_area = datos->contentsRect();
        const QRect wrapped =
            datos->fontMetrics().boundingRect(QRect(0, 0, text_area.width(), 100000), Qt::TextWordWrap, datos->text());
        EXPECT_EQ(window.width(), size.width());
        EXPECT_GT(datos->heightForWidth(datos->width()), 0) << "the card wraps its lines";
        EXPECT_LE(wrapped.width(), text_area.width());
        EXPECT_LE(wrapped.height(), text_area.height());
        const QRect inside = window.centralWidget()->rect();
        EXPECT_TRUE(inside.contains(child<QWidget>(window, "card_widget")->geometry()));
        EXPECT_TRUE(inside.contains(child<QLabel>(window, "lbl_estado")->geometry()));
        for (const QWidget* field : window.findChildren<QWidget*>(QRegularExpression("^(input_|combo_|btn_)")))
            EXPECT_GE(field->height(), field->sizeHint().height()) << field->objectName().toStdString();
    }
}

} // namespace
