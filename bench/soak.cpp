// A long run of the window against a loopback server: 5,000 refreshes with each
// reader, printing resident memory after 100 and after 5,000 refreshes and the
// open file descriptors before and after. Goal: growth under 1 MiB, descriptors equal.
#include "stats.h"

#include "loopback_server.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

constexpr int refreshes = 5000;
constexpr int warm_up = 100;

long resident_kib()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

long open_descriptors()
{
    const auto entries = std::filesystem::directory_iterator("/proc/self/fd");
    return std::distance(begin(entries), end(entries));
}

// Runs the refreshes with the type now selected; true when all of them succeeded.
bool soak(AppStreaming& window, const char* reader)
{
    const auto* estado = window.findChild<QLabel*>(QStringLiteral("lbl_estado"));
    int failures = 0;
    long after_warm_up = 0;
    for (int refresh = 1; refresh <= refreshes; ++refresh) {
        window.consultar_streaming();
        QCoreApplication::processEvents();
        failures += estado->text() != QStringLiteral("Datos actualizados correctamente.");
        if (refresh == warm_up)
            after_warm_up = resident_kib();
    }
    const long growth = resident_kib() - after_warm_up;
    std::printf("%-12s RSS after %d: %ld KiB, after %d: %ld KiB, growth %ld KiB, failed refreshes %d\n", reader,
                warm_up, after_warm_up, refreshes, after_warm_up + growth, growth, failures);
    return growth < 1024 && failures == 0;
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::map<std::string, std::string> documents{
        {"/status-json.xsl", http_response(200, R"({"icestats":{"source":{"listeners":27,"max_listeners":100,)"
                                                R"("server_start":"Tue","title":"Canci&#243;n"}}})")},
        {"/stats?sid=1&json=1", http_response(200, R"({"currentlisteners":12,"maxlisteners":100,)"
                                                   R"("uniquelisteners":10,"songtitle":"Canción"})")},
    };
    LoopbackServer server(serve_paths(documents), false);
    QTemporaryDir scratch;
    QDir::setCurrent(scratch.path());
    QFile settings(QStringLiteral("stats_soak.json"));
    settings.open(QIODevice::WriteOnly);
    settings.write(QStringLiteral(R"({"url": "127.0.0.1", "puerto": "%1"})").arg(server.port()).toUtf8());
    settings.close();

    AppStreaming window;
    const long descriptors_before = open_descriptors();
    bool met = soak(window, "Icecast");
    window.findChild<QComboBox*>(QStringLiteral("combo_tipo"))->setCurrentText(QStringLiteral("Shoutcast v2"));
    met = soak(window, "Shoutcast v2") && met;
    const long descriptors_after = open_descriptors();
    std::printf("Open file descriptors before: %ld, after: %ld\n", descriptors_before, descriptors_after);
    met = met && descriptors_before == descriptors_after;
    std::printf("Goal (growth under 1 MiB, descriptors equal, no failed refresh): %s\n", met ? "met" : "MISSED");
    return met ? 0 : 1;
}
