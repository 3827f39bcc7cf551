// The window's announcements of the stream off air and back, as a notification
// service of the test's own on a private session bus receives them.
#include "desktop/notifications.h"
#include "readers/failures.h"
#include "stats.h"

#include "fake_http_client.h"
#include "loopback_server.h"
#include "notification_bus.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace {

using namespace std::chrono_literals;

enum class Answer {
    on_air,
    no_stream,
    unreachable,
};

HttpResponse icecast_answer(Answer answer)
{
    if (answer == Answer::unreachable)
        throw ConnectionFailure("refused");
    const std::string start = answer == Answer::on_air ? R"("stream_start":"Tue, 15 Dec 2026 05:13:11 +0000",)" : "";
    return {R"({"icestats":{"server_start":"ayer","source":{)" + start + R"("listeners":5}}})", "application/json"};
}

const QString critical_hints = QStringLiteral("desktop-entry=s:com.quentova.stats urgency=y:2");
const QString normal_hints = QStringLiteral("desktop-entry=s:com.quentova.stats urgency=y:1");

// The local time HH:MM of a time since 1970 in milliseconds.
QString clock_at(std::int64_t time_ms)
{
    return QDateTime::fromMSecsSinceEpoch(time_ms).toString(QStringLiteral("HH:mm"));
}

// The window, in a scratch working directory whose settings file points it at
// 127.0.0.1:8000 (or a port of the test's), refreshed by clicks.
class Announcing : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.isValid());
        QDir::setCurrent(scratch.path());
    }
    void TearDown() override { QDir::setCurrent(QDir::tempPath()); }

    void point_at(const char* tipo, int port)
    {
        QFile file(scratch.filePath(QStringLiteral("test_notifications.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral(R"({"url": "127.0.0.1", "puerto": "%1", "tipo": "%2"})")
                       .arg(port)
                       .arg(QLatin1String(tipo))
                       .toUtf8());
    }

    // A click on the button; returns the time from its start to the status line's new text.
    static std::chrono::milliseconds refresh(const AppStreaming& window)
    {
        QElapsedTimer clock;
        clock.start();
        window.findChild<QPushButton*>(QStringLiteral("btn_guardar"))->click();
        return std::chrono::milliseconds(clock.elapsed());
    }

    static QString status_line(const AppStreaming& window)
    {
        return window.findChild<QLabel*>(QStringLiteral("lbl_estado"))->text();
    }

    QTemporaryDir scratch;
    Answer answer = Answer::on_air;
    FakeHttpClient client{[this](const std::string&) { return icecast_answer(answer); }};
};

// A run of refreshes, the first one the window's own, and the notifications
// they must bring: each with the program's name and icon, the off-air one at
// the third refresh off air with the time of the first, the return with its
// duration.
struct OutageCase
{
    const char* name;
    std::vector<Answer> answers;
    std::vector<const char*> summaries;
    const char* off_air_body; // %1 the host and port, %2 the time of the first refresh off air
};

void PrintTo(const OutageCase& row, std::ostream* out)
{
    *out << row.name;
}

class Outage : public Announcing, public testing::WithParamInterface<OutageCase>
{
};

constexpr Answer on = Answer::on_air;
constexpr Answer down = Answer::unreachable;
constexpr Answer silent = Answer::no_stream;

TEST_P(Outage, IsAnnouncedOnceAndItsEndWithTheDuration)
{
    const OutageCase& row = GetParam();
    const NotificationBus bus;
    point_at("Icecast", 8000);
    answer = row.answers.front();
    AppStreaming window(client, scratch.filePath(QStringLiteral("historial.sqlite3")));
    std::int64_t first_off_before = 0, first_off_after = 0, back_after = 0;
    bool seen_on_air = answer == on;
    for (std::size_t index = 1; index < row.answers.size(); ++index) {
        const bool first_off = seen_on_air && row.answers[index] != on && first_off_before == 0;
        const std::int64_t before = QDateTime::currentMSecsSinceEpoch();
        answer = row.answers[index];
        refresh(window);
        const std::int64_t after = QDateTime::currentMSecsSinceEpoch();
        if (first_off)
            std::tie(first_off_before, first_off_after) = std::pair(before, after);
        if (answer == on && first_off_before != 0)
            back_after = after;
        seen_on_air = seen_on_air || answer == on;
    }
    const std::vector<Notification> made = bus.notifications(row.summaries.size());
    std::vector<QString> summaries;
    for (const Notification& notification : made) {
        summaries.push_back(notification.summary);
        EXPECT_EQ(notification.app_name, "Monitor Streaming QUENTOVA");
        EXPECT_EQ(notification.icon, "com.quentova.stats");
    }
    EXPECT_EQ(summaries, std::vector<QString>(row.summaries.begin(), row.summaries.end()));
    if (made.size() != 2) {
        EXPECT_EQ(bus.closed(), std::vector<uint>{});
        return;
    }
    EXPECT_EQ(made[0].hints.toStdString(), critical_hints.toStdString());
    EXPECT_EQ(made[1].hints.toStdString(), normal_hints.toStdString());
    EXPECT_EQ(bus.closed(1), std::vector<uint>{made[0].id}) << "the return withdraws the off-air notification";
    const QString server = QStringLiteral("127.0.0.1:8000");
    EXPECT_TRUE(made[0].body == QString::fromUtf8(row.off_air_body).arg(server, clock_at(first_off_before))
                || made[0].body == QString::fromUtf8(row.off_air_body).arg(server, clock_at(first_off_after)))
        << made[0].body.toStdString();
    const QRegularExpressionMatch back =
        QRegularExpression(QStringLiteral("^127\\.0\\.0\\.1:8000 vuelve a emitir tras (\\d+) s sin señal\\.$"))
            .match(made[1].body);
    ASSERT_TRUE(back.hasMatch()) << made[1].body.toStdString();
    EXPECT_LE(back.captured(1).toLongLong(), (back_after - first_off_before) / 1000);
}

INSTANTIATE_TEST_SUITE_P(
    Refreshes, Outage,
    testing::Values(OutageCase{"server_gone_for_five_refreshes",
                               {on, down, down, down, down, down, on, on},
                               {"Transmisión caída", "Transmisión restablecida"},
                               "%1 no responde desde las %2."},
                    OutageCase{"encoder_gone_for_three_refreshes",
                               {on, silent, silent, silent, on},
                               {"Transmisión caída", "Transmisión restablecida"},
                               "%1 responde, pero sin transmisión desde las %2."},
                    OutageCase{"one_then_two_missed_refreshes", {on, down, on, silent, down, on, on}, {}, ""},
                    OutageCase{"off_air_since_the_start", {down, down, down, down, down, on}, {}, ""}),
    [](const testing::TestParamInfo<OutageCase>& info) { return std::string(info.param.name); });

// A Shoutcast v2 server whose statistics say that its encoder leaves and comes back.
TEST_F(Announcing, ShoutcastStreamStatusGoingToZeroAndBack)
{
    const NotificationBus bus;
    std::mutex status_mutex;
    std::string stream_status = "1";
    LoopbackServer server([&](Connection& connection, const Request&) {
        const std::lock_guard lock(status_mutex);
        connection.send(
            http_response(200, R"({"currentlisteners":3,"uniquelisteners":3,"streamstatus":)" + stream_status + "}"));
    });
    const auto set_status = [&](const char* status) {
        const std::lock_guard lock(status_mutex);
        stream_status = status;
    };
    point_at("Shoutcast v2", server.port());
    CurlHttpClient curl;
    AppStreaming window(curl, scratch.filePath(QStringLiteral("historial.sqlite3")));
    set_status("0");
    for (int missed = 0; missed < 3; ++missed)
        refresh(window);
    set_status("1");
    refresh(window);
    const std::vector<Notification> made = bus.notifications(2);
    ASSERT_EQ(made.size(), 2u);
    const QString address = QString::fromStdString(server.host_and_port());
    EXPECT_TRUE(made[0].body.startsWith(address + QStringLiteral(" responde, pero sin transmisión desde las ")))
        << made[0].body.toStdString();
    EXPECT_TRUE(made[1].body.startsWith(address + QStringLiteral(" vuelve a emitir tras ")))
        << made[1].body.toStdString();
}

// A proxy in front of the server answers 502 once the server behind it is gone.
TEST_F(Announcing, ProxyErrorAfterBeingOnAirIsAnnouncedWithItsStatus)
{
    const NotificationBus bus;
    std::atomic<bool> proxy_error = false;
    LoopbackServer server([&](Connection& connection, const Request&) {
        connection.send(proxy_error ? http_response(502, "<html><body>502 Bad Gateway</body></html>", "text/html")
                                    : http_response(200, R"({"icestats":{"source":{"listeners":4,
                                          "listenurl":"http://127.0.0.1/radio.mp3","stream_start":"hoy"}}})"));
    });
    point_at("Icecast", server.port());
    CurlHttpClient curl;
    AppStreaming window(curl, scratch.filePath(QStringLiteral("historial.sqlite3")));
    proxy_error = true;
    testing::internal::CaptureStdout();
    const std::int64_t before = QDateTime::currentMSecsSinceEpoch();
    refresh(window);
    const std::int64_t after = QDateTime::currentMSecsSinceEpoch();
    refresh(window);
    refresh(window);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(
        printed.find("Error detallado: la respuesta no es JSON válido (byte 1); el servidor respondió HTTP 502\n"),
        std::string::npos)
        << printed;
    EXPECT_EQ(status_line(window), "Error al procesar la respuesta.");
    const std::vector<Notification> made = bus.notifications(1);
    ASSERT_EQ(made.size(), 1u);
    const QString body = QStringLiteral("%1 responde con un error (HTTP 502) desde las %2.")
                             .arg(QString::fromStdString(server.host_and_port()));
    EXPECT_EQ(made[0].summary, "Transmisión caída");
    EXPECT_TRUE(made[0].body == body.arg(clock_at(before)) || made[0].body == body.arg(clock_at(after)))
        << made[0].body.toStdString();
    EXPECT_EQ(made[0].hints.toStdString(), critical_hints.toStdString());
}

// A service that never answers holds no refresh: the announcing ones take no
// longer than a refresh of a fake server takes (well under Qt's 25 s for a
// call awaited, and under a second).
TEST_F(Announcing, ServiceThatNeverAnswersHoldsNoRefresh)
{
    const NotificationBus bus(NotificationBus::Service::silent);
    point_at("Icecast", 8000);
    AppStreaming window(client, scratch.filePath(QStringLiteral("historial.sqlite3")));
    answer = down;
    refresh(window);
    refresh(window);
    EXPECT_LT(refresh(window), 500ms) << "the refresh that announced the stream off air";
    EXPECT_EQ(bus.notifications(1).size(), 1u) << "the service was asked";
    answer = on;
    EXPECT_LT(refresh(window), 500ms) << "the refresh that announced the return";
    EXPECT_EQ(status_line(window), "Datos actualizados correctamente.");
    EXPECT_EQ(bus.notifications(2).size(), 2u);
}

// Without a notification service, or without a session bus, an outage shows
// and prints nothing, and the window goes on as before. (A process keeps the
// session bus it first connected to, so each is a test of its own.)
class Unannounced : public Announcing
{
protected:
    void expect_outage_passes_silently()
    {
        point_at("Icecast", 8000);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        {
            AppStreaming window(client, scratch.filePath(QStringLiteral("historial.sqlite3")));
            answer = down;
            for (int missed = 0; missed < 4; ++missed)
                EXPECT_LT(refresh(window), 500ms);
            answer = on;
            refresh(window);
            QApplication::processEvents();
            EXPECT_EQ(status_line(window), "Datos actualizados correctamente.");
        }
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
};

TEST_F(Unannounced, BusWithoutANotificationService)
{
    const NotificationBus bus(NotificationBus::Service::none);
    expect_outage_passes_silently();
}

TEST_F(Unannounced, NoSessionBus)
{
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("DISPLAY"); // where D-Bus would start a bus of its own for the X display
    expect_outage_passes_silently();
}

// Refreshes given straight to OffAirAlerts, one a refresh interval after another.
class Alerts : public testing::Test
{
protected:
    void refresh(OffAirAlerts& alerts, const ServerKey& server, Outcome outcome)
    {
        Refresh refresh;
        refresh.time_ms = time_ms;
        refresh.outcome = outcome;
        alerts.refreshed(server, refresh);
    }

    // Both monitors refresh, one after the other, at each time.
    void refresh_both(OffAirAlerts& first, const ServerKey& first_server, OffAirAlerts& second,
                      const ServerKey& second_server, std::initializer_list<Outcome> outcomes)
    {
        for (const Outcome outcome : outcomes) {
            refresh(first, first_server, outcome);
            refresh(second, second_server, outcome);
            time_ms += refresh_interval_ms;
        }
    }

    static std::vector<QString> summaries(const std::vector<Notification>& made)
    {
        std::vector<QString> texts;
        for (const Notification& notification : made)
            texts.push_back(notification.summary);
        return texts;
    }

    QTemporaryDir history_folder;
    QWidget window;
    QWidget other_window;
    std::int64_t time_ms = QDateTime::currentMSecsSinceEpoch();
    const ServerKey main_mount{"Icecast", "127.0.0.1", "8000", "/radio.mp3"};
    const ServerKey test_mount{"Icecast", "127.0.0.1", "8000", "/aaa-prueba.ogg"};
};

const std::vector<QString> caida_and_back{QStringLiteral("Transmisión caída"),
                                          QStringLiteral("Transmisión restablecida")};

// The off-air notification is closed by its id whether the service's answer
// with the id came before the return or after it.
TEST_F(Alerts, TheReturnWithdrawsTheOffAirNotificationByItsId)
{
    for (const bool id_before_the_return : {true, false}) {
        const NotificationBus bus;
        OffAirAlerts alerts(window, history_folder.path());
        for (const Outcome outcome :
             {Outcome::on_air, Outcome::unreachable, Outcome::unreachable, Outcome::unreachable}) {
            refresh(alerts, main_mount, outcome);
            time_ms += refresh_interval_ms;
        }
        if (id_before_the_return) {
            ASSERT_EQ(bus.notifications(1).size(), 1u);
            QCoreApplication::processEvents(); // the answer to Notify, which came before the service's to ours
        }
        refresh(alerts, main_mount, Outcome::on_air);
        const std::vector<Notification> made = bus.notifications(2);
        ASSERT_EQ(summaries(made), caida_and_back) << id_before_the_return;
        EXPECT_EQ(made[0].body, QStringLiteral("127.0.0.1:8000/radio.mp3 no responde desde las %1.")
                                    .arg(clock_at(time_ms - 3 * refresh_interval_ms)));
        EXPECT_EQ(made[0].hints.toStdString(), critical_hints.toStdString());
        EXPECT_EQ(made[1].body, "127.0.0.1:8000/radio.mp3 vuelve a emitir tras 45 s sin señal.");
        EXPECT_EQ(made[1].hints.toStdString(), normal_hints.toStdString());
        EXPECT_EQ(bus.closed(1), std::vector<uint>{made[0].id}) << id_before_the_return;
    }
}

// The service reads the body as mark-up, as the desktops' services do: a
// mount's characters reach it escaped, to be shown as they are.
TEST_F(Alerts, AMountIsTextNeverMarkup)
{
    const NotificationBus bus;
    OffAirAlerts alerts(window, history_folder.path());
    const ServerKey odd_mount{"Icecast", "127.0.0.1", "8000", "/rock&roll<b>.mp3"};
    for (const Outcome outcome : {Outcome::on_air, Outcome::no_stream, Outcome::no_stream, Outcome::no_stream}) {
        refresh(alerts, odd_mount, outcome);
        time_ms += refresh_interval_ms;
    }
    const std::vector<Notification> made = bus.notifications(1);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].body.toStdString(),
              QStringLiteral("127.0.0.1:8000/rock&amp;roll&lt;b&gt;.mp3 responde, pero sin transmisión desde las %1.")
                  .arg(clock_at(time_ms - 3 * refresh_interval_ms))
                  .toStdString());
}

// Two monitors with one history: one voice for a server, whichever refreshes first.
TEST_F(Alerts, TwoMonitorsOfOneServerAnnounceEachOutageOnce)
{
    const NotificationBus bus;
    OffAirAlerts first(window, history_folder.path());
    OffAirAlerts second(other_window, history_folder.path());
    refresh_both(first, main_mount, second, main_mount,
                 {Outcome::on_air, Outcome::no_stream, Outcome::no_stream, Outcome::no_stream, Outcome::no_stream,
                  Outcome::on_air});
    // Once two have come, the service has every call made before its answer to ours.
    const std::vector<Notification> made = bus.notifications(2);
    EXPECT_EQ(summaries(made), caida_and_back);
    EXPECT_EQ(bus.closed(1).size(), 1u);
}

TEST_F(Alerts, TwoMonitorsOfTwoServersAnnounceEach)
{
    const NotificationBus bus;
    OffAirAlerts first(window, history_folder.path());
    OffAirAlerts second(other_window, history_folder.path());
    refresh_both(first, main_mount, second, test_mount,
                 {Outcome::on_air, Outcome::unreadable, Outcome::unreadable, Outcome::unreadable, Outcome::on_air});
    const std::vector<Notification> made = bus.notifications(4);
    ASSERT_EQ(made.size(), 4u);
    EXPECT_EQ(made[0].body.section(u' ', 0, 0), "127.0.0.1:8000/radio.mp3");
    EXPECT_EQ(made[1].body.section(u' ', 0, 0), "127.0.0.1:8000/aaa-prueba.ogg");
    EXPECT_EQ(made[1].summary, "Transmisión caída");
    EXPECT_EQ(made[3].summary, "Transmisión restablecida");
}

// The monitor that announced moves to another server; the other one, which
// watched the same outage in silence, announces the return, and the first
// withdraws its own notification once it sees the stream back.
TEST_F(Alerts, TheVoiceMovesWithTheMonitorThatStaysOnTheServer)
{
    const NotificationBus bus;
    OffAirAlerts first(window, history_folder.path());
    OffAirAlerts second(other_window, history_folder.path());
    refresh_both(first, main_mount, second, main_mount,
                 {Outcome::on_air, Outcome::unreachable, Outcome::unreachable, Outcome::unreachable});
    refresh(first, test_mount, Outcome::on_air);
    refresh(second, main_mount, Outcome::unreachable);
    time_ms += refresh_interval_ms;
    ASSERT_EQ(bus.notifications(1).size(), 1u);
    EXPECT_EQ(bus.closed(), std::vector<uint>{}) << "the outage goes on";
    refresh_both(first, main_mount, second, main_mount, {Outcome::on_air});
    const std::vector<Notification> made = bus.notifications(2);
    EXPECT_EQ(summaries(made), caida_and_back);
    EXPECT_EQ(bus.closed(1), std::vector<uint>{made[0].id});
}

} // namespace
