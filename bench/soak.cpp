// A long run of the window against a loopback server: 5,000 refreshes with each
// reader, printing the process's memory, handles or file descriptors and, on
// Windows, its GDI and USER objects after 100 and after 5,000 refreshes.
// Goal: memory growth under 1 MiB, handles and objects as after the first 100.
#include "stats.h"

#include "loopback_server.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include <cstdio>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <psapi.h> // needs windows.h first
#else
#include <filesystem>
#include <fstream>
#include <unistd.h>
#endif

namespace {

constexpr int refreshes = 5000;
constexpr int warm_up = 100;

// What the process holds; the GUI objects are counted on Windows only.
struct Holdings
{
    long memory_kib = 0; // resident memory (the working set on Windows)
    long handles = 0;    // open file descriptors, or handles on Windows
    long gdi_objects = -1;
    long user_objects = -1;
};

#ifdef _WIN32
Holdings holdings()
{
    const HANDLE self = GetCurrentProcess();
    PROCESS_MEMORY_COUNTERS memory{};
    GetProcessMemoryInfo(self, &memory, sizeof memory);
    DWORD handles = 0;
    GetProcessHandleCount(self, &handles);
    return {static_cast<long>(memory.WorkingSetSize / 1024), static_cast<long>(handles),
            static_cast<long>(GetGuiResources(self, GR_GDIOBJECTS)),
            static_cast<long>(GetGuiResources(self, GR_USEROBJECTS))};
}
#else
Holdings holdings()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    const auto entries = std::filesystem::directory_iterator("/proc/self/fd");
    return {resident * (sysconf(_SC_PAGESIZE) / 1024), std::distance(begin(entries), end(entries))};
}
#endif

// A live process holds some handles, and one with a window some GDI and USER
// objects: a count of 0 means that the system does not count them (Wine does not).
void print(const char* when, const Holdings& held)
{
    std::printf("  after %-5s memory %ld KiB", when, held.memory_kib);
    if (held.handles > 0)
        std::printf(", handles %ld", held.handles);
    else
        std::printf(", handles not counted here");
    if (held.gdi_objects > 0 || held.user_objects > 0)
        std::printf(", GDI objects %ld, USER objects %ld", held.gdi_objects, held.user_objects);
    else if (held.gdi_objects == 0)
        std::printf(", GDI and USER objects not counted here");
    std::printf("\n");
}

// Runs the refreshes with the type now selected; true when the goal is met.
bool soak(AppStreaming& window, const char* reader)
{
    const auto* estado = window.findChild<QLabel*>(QStringLiteral("lbl_estado"));
    int failures = 0;
    Holdings after_warm_up;
    for (int refresh = 1; refresh <= refreshes; ++refresh) {
        window.consultar_streaming();
        QCoreApplication::processEvents();
        failures += estado->text() != QStringLiteral("Datos actualizados correctamente.");
        if (refresh == warm_up)
            after_warm_up = holdings();
    }
    const Holdings after_all = holdings();
    const long growth = after_all.memory_kib - after_warm_up.memory_kib;
    std::printf("%s: memory growth %ld KiB, failed refreshes %d\n", reader, growth, failures);
    print("100:", after_warm_up);
    print("5000:", after_all);
    return growth < 1024 && failures == 0 && after_all.handles <= after_warm_up.handles
           && after_all.gdi_objects <= after_warm_up.gdi_objects
           && after_all.user_objects <= after_warm_up.user_objects;
}

} // namespace

int main(int argc, char* argv[])
{
#ifndef _WIN32
    qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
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

    AppStreaming window(default_http_client(), scratch.filePath(QStringLiteral("historial.sqlite3")));
    window.show(); // painted after each refresh, as on a desktop
    QCoreApplication::processEvents();
    bool met = soak(window, "Icecast");
    window.findChild<QComboBox*>(QStringLiteral("combo_tipo"))->setCurrentText(QStringLiteral("Shoutcast v2"));
    met = soak(window, "Shoutcast v2") && met;
    std::printf("Goal (memory growth under 1 MiB, no more handles or GUI objects, no failed refresh): %s\n",
                met ? "met" : "MISSED");
    return met ? 0 : 1;
}
