#pragma once

#include <QByteArray>

class QWidget;

// Asks the window system for a title bar as dark as the window: on Windows 10
// and 11 the Desktop Window Manager's immersive dark mode; on X11 the
// _GTK_THEME_VARIANT hint that GNOME's window manager draws a dark title bar
// for, and _KDE_NET_WM_COLOR_SCHEME, the path of the colour scheme installed
// with the program, whose colours KWin draws the title bar in; on Wayland the
// same colour scheme through KWin's decoration palette protocol. Does nothing
// before the native window exists.
void ask_for_dark_frame(QWidget& window);

// Where Qt draws the title bar itself (its Wayland decorations, which take
// their colours from the application's palette when the window is first
// shown), makes that palette's window colours as dark as the style sheets'.
// Elsewhere the palette stays, since it also shades the type box's list.
void use_dark_palette();

// True for a native event after which Qt sets the frame to the system's theme
// again (on Windows, a change of the system's settings or theme).
bool resets_frame(const QByteArray& event_type, const void* message);
