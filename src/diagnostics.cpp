#include "diagnostics.h"

#include <iostream>

void print_diagnostic(std::string_view prefix, std::string_view description)
{
    std::cout << prefix << description << std::endl;
}
