#pragma once

#include <string_view>

// Writes one diagnostic line to standard output at once: a fixed prefix
// ("Error detallado: ", ...) followed by the failure's description.
void print_diagnostic(std::string_view prefix, std::string_view description);

// On Windows a GUI program has no console of its own: when it was started from
// one with no standard output of its own, diagnostic lines go to that console.
// Does nothing elsewhere.
void attach_parent_console();
