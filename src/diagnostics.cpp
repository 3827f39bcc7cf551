#include "diagnostics.h"

#include <cstdio>
#include <iostream>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

void print_diagnostic(std::string_view prefix, std::string_view description)
{
    std::cout << prefix << description << std::endl;
}

void attach_parent_console()
{
#ifdef _WIN32
    // A standard output given by whoever started the program (a file, a pipe)
    // is kept: the console is only a way out when there is none.
    const HANDLE given = GetStdHandle(STD_OUTPUT_HANDLE);
    if (given != nullptr && given != INVALID_HANDLE_VALUE)
        return;
    if (AttachConsole(ATTACH_PARENT_PROCESS) && std::freopen("CONOUT$", "w", stdout))
        std::cout.clear();
#endif
}
