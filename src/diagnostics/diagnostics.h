#pragma once

#include <string_view>
#include <vector>

// Writes one diagnostic line to standard output at once: a fixed prefix
// ("Error detallado: ", ...) followed by the failure's description.
void print_diagnostic(std::string_view prefix, std::string_view description);

// On Windows a GUI program has no console of its own: when it was started from
// one with no standard output of its own, diagnostic lines go to that console.
// Does nothing elsewhere.
void attach_parent_console();

// Whether Qt has a window system to ask for: a platform named on the command
// line (-platform, --platform) or in QT_QPA_PLATFORM, or an X11 or a Wayland
// display to connect to. An empty value counts as none, as for Qt.
bool window_system_at_hand(const std::vector<std::string_view>& arguments, std::string_view qt_qpa_platform,
                           std::string_view display, std::string_view wayland_display);

// On Linux, Qt ends a program that has no window system with a fatal error of
// its own (an abort): when this process's command line and environment give
// none, this says so in one line on standard error and gives true. Windows
// always has one.
bool said_no_window_system(int argc, char* argv[]);
