#include "diagnostics.h"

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
