#include "diagnostics/diagnostics.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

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

} // namespace
