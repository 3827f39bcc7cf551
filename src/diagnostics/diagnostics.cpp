#include "diagnostics.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <string>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace {

#ifdef _WIN32
// A console shows the bytes it is given in its own code page (850 or 1252, say),
// so a line for a console is written as UTF-16 text.
bool write_to_console(HANDLE output, const std::string& line)
{
    DWORD mode = 0;
    if (!GetConsoleMode(output, &mode))
        return false;
    const int length = MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), nullptr, 0);
    std::wstring text(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), text.data(), length);
    DWORD written = 0;
    return WriteConsoleW(output, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// Standard output on Windows is the process's output handle, which is not
// always the C library's: a console attached after start is set only there.
// A file, a pipe, or a console that refuses UTF-16 text gets the UTF-8 bytes.
bool write_to_output(const std::string& line)
{
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (output == nullptr || output == INVALID_HANDLE_VALUE)
        return false;
    if (write_to_console(output, line))
        return true;
    DWORD written = 0;
    return WriteFile(output, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}
#else
bool write_to_output(const std::string&)
{
    return false;
}

std::string_view environment_value(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}
#endif

} // namespace

void print_diagnostic(std::string_view prefix, std::string_view description)
{
    const std::string line = std::string(prefix).append(description).append("\n");
    if (!write_to_output(line))
        std::cout << line << std::flush;
}

void attach_parent_console()
{
#ifdef _WIN32
    // A standard output given by whoever started the program (a file, a pipe)
    // is kept: the console is only a way out when there is none.
    const HANDLE given = GetStdHandle(STD_OUTPUT_HANDLE);
    if (given != nullptr && given != INVALID_HANDLE_VALUE)
        return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
    if (console != INVALID_HANDLE_VALUE)
        SetStdHandle(STD_OUTPUT_HANDLE, console);
#endif
}

bool window_system_at_hand(const std::vector<std::string_view>& arguments, std::string_view qt_qpa_platform,
                           std::string_view display, std::string_view wayland_display)
{
    const auto names_platform = [](std::string_view argument) {
        return argument == "-platform" || argument == "--platform";
    };
    // The program's own name comes first, and a platform's name must follow the option.
    const bool platform_argument =
        arguments.size() > 2 && std::any_of(arguments.begin() + 1, arguments.end() - 1, names_platform);
    return platform_argument || !qt_qpa_platform.empty() || !display.empty() || !wayland_display.empty();
}

bool said_no_window_system([[maybe_unused]] int argc, [[maybe_unused]] char* argv[])
{
#ifdef _WIN32
    return false;
#else
    if (window_system_at_hand(std::vector<std::string_view>(argv, argv + argc), environment_value("QT_QPA_PLATFORM"),
                              environment_value("DISPLAY"), environment_value("WAYLAND_DISPLAY")))
        return false;
    std::cerr << "Error: no hay pantalla gráfica a la que conectarse (ni DISPLAY ni WAYLAND_DISPLAY están "
                 "definidas): inicie el monitor desde una sesión de escritorio.\n";
    return true;
#endif
}
