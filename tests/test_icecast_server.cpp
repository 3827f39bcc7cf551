// The Icecast reader against a real Icecast 2.4 server on 127.0.0.1, and the
// window's announcements when its encoder leaves and comes back.
#include "readers/icecast.h"
#include "stats.h"

#include "child_process.h"
#include "loopback_server.h"
#include "notification_bus.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

const char* const icecast_binary = "/usr/bin/icecast2";

std::string random_password()
{
    std::random_device device;
    return std::to_string(device()) + std::to_string(device());
}

// One MPEG-1 Layer III frame of silence, 128 kbit/s at 44.1 kHz: about 26 ms of sound.
std::string silent_mp3_frame()
{
    std::string frame(417, '\0');
    frame[0] = '\xFF';
    frame[1] = '\xFB';
    frame[2] = '\x90';
    frame[3] = '\x44';
    return frame;
}

// A source client that streams silence to one mount at about real time, until it goes.
class Feed
{
public:
    Feed(const std::string& address, const std::string& password)
    {
        int ends[2];
        if (pipe(ends) != 0)
            throw std::runtime_error("no pipe for the source client");
        feed_pipe = ends[1];
        encoder = std::make_unique<ChildProcess>(
            std::vector<std::string>{"curl", "-s", "-T", "-", "-X", "PUT", "-H", "Transfer-Encoding:", "-H",
                                     "Content-Type: audio/mpeg", "-u", "source:" + password, address},
            ends[0]);
        close(ends[0]);
        feeder = std::thread([this] {
            const std::string frame = silent_mp3_frame();
            while (feeding && write(feed_pipe, frame.data(), frame.size()) > 0)
                std::this_thread::sleep_for(25ms);
        });
    }

    // The encoder leaves: the source client ends, and Icecast drops its mount.
    ~Feed()
    {
        feeding = false;
        feeder.join();
        close(feed_pipe);
    }

    Feed(const Feed&) = delete;
    Feed& operator=(const Feed&) = delete;

private:
    int feed_pipe = -1;
    std::atomic<bool> feeding{true};
    std::unique_ptr<ChildProcess> encoder; // stopped once its input has ended
    std::thread feeder;
};

class IcecastServer : public testing::Test
{
protected:
    void SetUp() override
    {
        if (access(icecast_binary, X_OK) != 0)
            GTEST_SKIP() << "icecast2 is not installed";
        std::signal(SIGPIPE, SIG_IGN);
        ASSERT_TRUE(scratch.isValid());
        start_server();
        for (const std::string& mount : mounts())
            start_source(mount);
    }

    void TearDown() override
    {
        feeds.clear();
        QDir::setCurrent(QDir::tempPath());
    }

    // The mounts that have a source from the start.
    virtual std::vector<std::string> mounts() const { return {"/stream.mp3"}; }

    // The encoder of `mount` leaves.
    void stop_source(const std::string& mount = "/stream.mp3") { feeds.erase(mount); }

    // The window reads the settings file of the test program's name from the working directory.
    void point_window_at(const QString& url)
    {
        QDir::setCurrent(scratch.path());
        QFile settings(QStringLiteral("test_icecast_server.json"));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write(
            QStringLiteral(R"({"url": "%1", "puerto": "%2", "tipo": "Icecast"})").arg(url).arg(port).toUtf8());
    }

    // Polls the status document until it says the server carries a stream, or
    // no longer does; true when it came within 20 s.
    bool on_air_becomes(bool on_air)
    {
        for (const auto end = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < end;) {
            try {
                if (read_icecast(client, "127.0.0.1", std::to_string(port), "", {}).on_air == on_air)
                    return true;
            } catch (const std::exception&) {
            }
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    std::string base() const { return "http://127.0.0.1:" + std::to_string(port); }

    // Polls the status document, read here and not by the reader under test,
    // until it lists a streaming source at `mount`, or no longer does; true when it came within 20 s.
    bool streaming_becomes(bool streaming, const std::string& mount)
    {
        for (const auto end = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < end;) {
            const auto status = nlohmann::json::parse(client.get(base() + "/status-json.xsl", {}, 5s).body);
            const auto sources = status["icestats"].value("source", nlohmann::json::array());
            bool listed = false;
            for (const auto& source : sources.is_array() ? sources : nlohmann::json::array({sources}))
                listed = listed || (source.value("listenurl", "").ends_with(mount) && source.contains("stream_start"));
            if (listed == streaming)
                return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    // Polls the status document until `done` accepts its summary or time runs out.
    template <typename Done>
    std::string summary_when(Done done, const std::string& mount = "")
    {
        std::string summary;
        for (const auto end = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < end;) {
            try {
                summary = read_icecast(client, "127.0.0.1", std::to_string(port), mount, {}).summary;
                if (done(summary))
                    break;
            } catch (const std::exception& failure) {
                summary = failure.what();
            }
            std::this_thread::sleep_for(100ms);
        }
        return summary;
    }

    // Starts Icecast on a free port and waits for its first status. On failure
    // shows what Icecast printed: it tells there why it could not start or log.
    void start_server()
    {
        const std::string directory = scratch.path().toStdString();
        const std::string log_directory = directory + "/log";
        ASSERT_EQ(mkdir(log_directory.c_str(), 0777), 0);
        // Icecast drops root for nobody, who must reach and write its log directory.
        chmod(directory.c_str(), 0755);
        chmod(log_directory.c_str(), 0777);
        port = closed_port();
        const std::string change_owner =
            geteuid() == 0 ? "<changeowner><user>nobody</user><group>nogroup</group></changeowner>" : "";
        std::ofstream(directory + "/icecast.xml")
            << R"(<icecast><location>loopback</location><admin>test@localhost</admin>
  <limits><clients>10</clients><sources>2</sources><source-timeout>10</source-timeout></limits>
  <authentication><source-password>)"
            << source_password << "</source-password><admin-user>admin</admin-user><admin-password>" << admin_password
            << R"(</admin-password></authentication>
  <hostname>127.0.0.1</hostname>
  <listen-socket><port>)"
            << port << R"(</port><bind-address>127.0.0.1</bind-address></listen-socket>
  <paths><basedir>/usr/share/icecast2</basedir><logdir>)"
            << log_directory << R"(</logdir>
    <webroot>/usr/share/icecast2/web</webroot><adminroot>/usr/share/icecast2/admin</adminroot></paths>
  <logging><accesslog>access.log</accesslog><errorlog>error.log</errorlog><loglevel>2</loglevel></logging>
  <security><chroot>0</chroot>)"
            << change_owner << "</security>\n</icecast>\n";
        const std::string output_path = directory + "/output.txt";
        server.emplace_back(std::make_unique<ChildProcess>(
            std::vector<std::string>{icecast_binary, "-c", directory + "/icecast.xml"}, -1, output_path));
        const std::string first = summary_when([](const std::string& summary) { return summary.starts_with("🌐"); });
        std::ifstream output(output_path);
        ASSERT_TRUE(first.starts_with("🌐")) << first << "\nIcecast printed:\n"
                                            << std::string(std::istreambuf_iterator<char>(output), {});
    }

    void start_source(const std::string& mount)
    {
        feeds[mount] = std::make_unique<Feed>(base() + mount, source_password);
    }

    void set_title(const std::string& encoded_title, const std::string& mount = "/stream.mp3")
    {
        const std::string command = "curl -s -o /dev/null -u admin:" + admin_password + " '" + base()
                                    + "/admin/metadata?mount=" + mount
                                    + "&mode=updinfo&charset=UTF-8&song=" + encoded_title + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }

    void add_listener(const std::string& mount = "/stream.mp3")
    {
        server.emplace_back(
            std::make_unique<ChildProcess>(std::vector<std::string>{"curl", "-s", "-o", "/dev/null", base() + mount}));
    }

    QTemporaryDir scratch;
    CurlHttpClient client;
    int port = 0;
    const std::string source_password = random_password();
    const std::string admin_password = random_password();
    std::vector<std::unique_ptr<ChildProcess>> server;  // stopped in reverse order of starting
    std::map<std::string, std::unique_ptr<Feed>> feeds; // by mount
};

TEST_F(IcecastServer, ReportsListenersAndDecodedTitle)
{
    const auto has_source = [](const std::string& summary) { return summary.find("Actuales: 0") != std::string::npos; };
    ASSERT_TRUE(has_source(summary_when(has_source)));
    set_title("Canci%C3%B3n%20%E2%80%93%20Prueba");
    add_listener();
    add_listener();

    // The start shown is the one the server gives its source.
    const auto status = nlohmann::json::parse(client.get(base() + "/status-json.xsl", {}, 5s).body);
    const std::string stream_start = status["icestats"]["source"]["stream_start"];
    ASSERT_FALSE(stream_start.empty());
    const std::string expected = "🌐 Servidor: 127.0.0.1:" + std::to_string(port)
                                 + "\n👥 Oyentes Actuales: 2\n📈 Máximo Oyentes: No disponible\n"
                                   "🕒 Inicio Transmisión: "
                                 + stream_start + "\n🎵 Sonando: Canción – Prueba";
    EXPECT_EQ(summary_when([&](const std::string& summary) { return summary == expected; }), expected);
}

// The encoder leaves for three refreshes, and Icecast answers without a
// source: one announcement at the third, and one when it is back.
TEST_F(IcecastServer, EncoderLeavingAndComingBackIsAnnouncedOnceEach)
{
    const NotificationBus bus;
    point_window_at(QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(on_air_becomes(true)) << "the source never came on the server";
    AppStreaming window(client, scratch.filePath(QStringLiteral("historial.sqlite3")));
    const auto refresh = [&] { window.findChild<QPushButton*>(QStringLiteral("btn_guardar"))->click(); };

    stop_source();
    ASSERT_TRUE(on_air_becomes(false)) << "the server kept its source after the encoder left";
    refresh();
    refresh();
    EXPECT_EQ(bus.notifications().size(), 0u) << "two refreshes without the stream";
    refresh();
    refresh();
    const std::vector<Notification> off_air = bus.notifications(1);
    ASSERT_EQ(off_air.size(), 1u);
    const QString address = QStringLiteral("127.0.0.1:%1").arg(port);
    EXPECT_EQ(off_air[0].summary, "Transmisión caída");
    EXPECT_TRUE(off_air[0].body.startsWith(address + QStringLiteral(" responde, pero sin transmisión desde las ")))
        << off_air[0].body.toStdString();

    start_source("/stream.mp3");
    ASSERT_TRUE(on_air_becomes(true)) << "the source did not come back";
    refresh();
    refresh();
    const std::vector<Notification> made = bus.notifications(2);
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[1].summary, "Transmisión restablecida");
    EXPECT_TRUE(made[1].body.startsWith(address + QStringLiteral(" vuelve a emitir tras ")))
        << made[1].body.toStdString();
}

// A test mount and the main one, whose names sort against their importance:
// Icecast lists "/aaa-prueba.ogg" first.
class TwoMounts : public IcecastServer
{
protected:
    std::vector<std::string> mounts() const override { return {"/aaa-prueba.ogg", "/radio.mp3"}; }
};

TEST_F(TwoMounts, TheNamedMountIsFollowedAndItsDropAnnouncedWhileTheOtherStreams)
{
    const NotificationBus bus;
    ASSERT_TRUE(streaming_becomes(true, "/radio.mp3")) << "the main source never came on the server";
    ASSERT_TRUE(streaming_becomes(true, "/aaa-prueba.ogg")) << "the test source never came on the server";
    set_title("Principal", "/radio.mp3");
    set_title("Prueba", "/aaa-prueba.ogg");
    add_listener("/radio.mp3");
    add_listener("/radio.mp3");
    add_listener("/aaa-prueba.ogg");

    const auto status = nlohmann::json::parse(client.get(base() + "/status-json.xsl", {}, 5s).body);
    std::string main_start;
    for (const auto& source : status["icestats"]["source"])
        if (source["listenurl"].get<std::string>().ends_with("/radio.mp3"))
            main_start = source["stream_start"];
    ASSERT_FALSE(main_start.empty()) << status.dump();
    const std::string server_line = "🌐 Servidor: 127.0.0.1:" + std::to_string(port);
    const std::string main_summary = server_line
                                     + "\n👥 Oyentes Actuales: 2\n📈 Máximo Oyentes: No disponible\n"
                                       "🕒 Inicio Transmisión: "
                                     + main_start + "\n🎵 Sonando: Principal";
    EXPECT_EQ(summary_when([&](const std::string& summary) { return summary == main_summary; }, "/radio.mp3"),
              main_summary);
    const auto first_listed = [](const std::string& summary) { return summary.ends_with("🎵 Sonando: Prueba"); };
    EXPECT_TRUE(first_listed(summary_when(first_listed))) << "without a mount, the first source";

    point_window_at(QStringLiteral("http://127.0.0.1/radio.mp3/"));
    AppStreaming window(client, scratch.filePath(QStringLiteral("historial.sqlite3")));
    EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("lbl_datos"))->text().toStdString(), main_summary);
    const auto refresh = [&] { window.findChild<QPushButton*>(QStringLiteral("btn_guardar"))->click(); };

    stop_source("/radio.mp3");
    ASSERT_TRUE(streaming_becomes(false, "/radio.mp3")) << "the server kept the main source after its encoder left";
    ASSERT_TRUE(streaming_becomes(true, "/aaa-prueba.ogg")) << "the test mount stopped too";
    const std::int64_t before = QDateTime::currentMSecsSinceEpoch();
    refresh();
    const std::int64_t after = QDateTime::currentMSecsSinceEpoch();
    refresh();
    EXPECT_EQ(bus.notifications().size(), 0u) << "two refreshes without the stream";
    refresh();
    const std::vector<Notification> made = bus.notifications(1);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].summary, "Transmisión caída");
    const QString body =
        QStringLiteral("127.0.0.1:%1/radio.mp3 responde, pero sin transmisión desde las %2.").arg(port);
    const auto clock_at = [](std::int64_t time_ms) {
        return QDateTime::fromMSecsSinceEpoch(time_ms).toString(QStringLiteral("HH:mm"));
    };
    EXPECT_TRUE(made[0].body == body.arg(clock_at(before)) || made[0].body == body.arg(clock_at(after)))
        << made[0].body.toStdString();
}

} // namespace
