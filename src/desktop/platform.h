#pragma once

// True on Qt's Wayland platforms ("wayland" and its variants, "wayland-egl"),
// where the desktop, not the program, places windows and may let Qt draw
// their title bars.
bool on_wayland();

// False only on an X server where no window manager runs: no client owns the
// selection that a window manager takes for each screen (WM_S0, ...), which
// the window managers of X11 desktops take as they start and lose as they
// end. True on every other platform.
bool window_manager_runs();
