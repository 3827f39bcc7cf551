#include "diagnostics.h"

#include <cstdio>
#include <iostream>

#ifdef _WIN32
#define NOMINMAX
#include <windows.h>
#endif

void print_diagnostic(std::string_view prefix, std::string_view description)
{
    std::cout << prefix << description << std::endl;
}

void attach_parent_console()
{
#ifdef _WIN32
    if (AttachConsole(ATTACH_PARENT_PROCESS) && std::freopen("CONOUT$", "w", stdout))
        std::cout.clear();
#endif
}
