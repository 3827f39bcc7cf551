#include "diagnostics/diagnostics.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#else
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#endif

namespace {

TEST(Diagnostics, FileOrPipeGetsTheLineInUtf8)
{
    testing::internal::CaptureStdout();
    print_diagnostic("Error al guardar configuración: ", "disco lleno");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error al guardar configuraci\xC3\xB3n: disco lleno\n");
}

#ifdef _WIN32
// True when the process has a console that takes output: its own, or one made now.
bool have_console()
{
    const auto usable = [] {
        const HANDLE output = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, OPEN_EXISTING, 0, nullptr);
        DWORD mode = 0;
        const bool console = output != INVALID_HANDLE_VALUE && GetConsoleMode(output, &mode);
        if (output != INVALID_HANDLE_VALUE)
            CloseHandle(output);
        return console;
    };
    return usable() || (AllocConsole() && usable());
}

// Standard output is the process's output handle, also when it is set after
// start (a console attached, a pipe), where the C library's stream does not lead.
TEST(Diagnostics, OutputHandleSetAfterStartGetsTheLine)
{
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
    const HANDLE given = GetStdHandle(STD_OUTPUT_HANDLE);
    SetStdHandle(STD_OUTPUT_HANDLE, write_end);
    print_diagnostic("Error al guardar configuración: ", "disco lleno");
    SetStdHandle(STD_OUTPUT_HANDLE, given);
    CloseHandle(write_end);
    std::string received(100, '\0');
    DWORD read = 0;
    ReadFile(read_end, received.data(), static_cast<DWORD>(received.size()), &read, nullptr);
    received.resize(read);
    CloseHandle(read_end);
    EXPECT_EQ(received, "Error al guardar configuraci\xC3\xB3n: disco lleno\n");
}

// A console in a legacy code page shows the accented letters, not their UTF-8 bytes.
TEST(Diagnostics, ConsoleShowsTheLineWhateverItsCodePage)
{
    if (!have_console())
        GTEST_SKIP() << "no console host here to make a console with (Wine without a terminal)";
    const UINT code_page_before = GetConsoleOutputCP();
    for (const UINT code_page : {850u, 1252u, 65001u}) {
        SCOPED_TRACE(code_page);
        SetConsoleOutputCP(code_page);
        const HANDLE screen =
            CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, 0, nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
        ASSERT_NE(screen, INVALID_HANDLE_VALUE);
        const HANDLE given = GetStdHandle(STD_OUTPUT_HANDLE);
        SetStdHandle(STD_OUTPUT_HANDLE, screen);
        print_diagnostic("Error al guardar configuración: ", "disco lleno");
        SetStdHandle(STD_OUTPUT_HANDLE, given);

        const std::wstring expected = L"Error al guardar configuraci\u00F3n: disco lleno";
        std::wstring shown(expected.size(), L'\0');
        DWORD read = 0;
        ReadConsoleOutputCharacterW(screen, shown.data(), static_cast<DWORD>(shown.size()), COORD{0, 0}, &read);
        shown.resize(read);
        EXPECT_TRUE(shown == expected) << "the console shows other characters";
        CloseHandle(screen);
    }
    SetConsoleOutputCP(code_page_before);
}
#endif

TEST(WindowSystem, AtHandWhenAPlatformIsNamedOrADisplaySet)
{
    struct Case
    {
        const char* name;
        std::vector<std::string_view> arguments;
        std::string_view qt_qpa_platform, display, wayland_display;
        bool at_hand;
    };
    const Case cases[] = {
        {"nothing at all", {"stats"}, "", "", "", false},
        {"an X11 display", {"stats"}, "", ":0", "", true},
        {"a Wayland display", {"stats"}, "", "", "wayland-0", true},
        {"both displays", {"stats"}, "", ":1", "wayland-1", true},
        {"a platform in the environment", {"stats"}, "offscreen", "", "", true},
        {"a platform on the command line", {"stats", "-platform", "offscreen"}, "", "", "", true},
        {"a platform after two dashes", {"stats", "--platform", "offscreen"}, "", "", "", true},
        {"the option without its platform", {"stats", "-platform"}, "", "", "", false},
        {"the option's word as the platform's name", {"stats", "-style", "-platform"}, "", "", "", false},
        {"other options", {"stats", "-style", "fusion"}, "", "", "", false},
        {"the program named -platform", {"-platform", "offscreen"}, "", "", "", false},
    };
    for (const Case& row : cases)
        EXPECT_EQ(window_system_at_hand(row.arguments, row.qt_qpa_platform, row.display, row.wayland_display),
                  row.at_hand)
            << row.name;
}

#ifndef _WIN32
// The program itself, started with nothing in its environment, as from a
// service or a remote shell without a display.
TEST(WindowSystem, ProgramWithoutADisplaySaysSoAndEndsWithOne)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    char program[] = STATS_PROGRAM;
    char* const arguments[] = {program, nullptr};
    char* const environment[] = {nullptr};
    pid_t child = -1;
    const int spawned = posix_spawn(&child, program, &actions, nullptr, arguments, environment);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    ASSERT_EQ(spawned, 0);
    std::string said;
    char buffer[4096];
    for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, static_cast<std::size_t>(got));
    ::close(ends[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(said, "Error: no hay pantalla gr\xC3\xA1"
                    "fica a la que conectarse (ni DISPLAY ni WAYLAND_DISPLAY est\xC3\xA1n "
                    "definidas): inicie el monitor desde una sesi\xC3\xB3n de escritorio.\n");
}
#endif

} // namespace
