#pragma once

// True on Qt's Wayland platforms ("wayland" and its variants, "wayland-egl"),
// where the desktop, not the program, places windows and may let Qt draw
// their title bars.
bool on_wayland();
