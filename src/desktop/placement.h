#pragma once

#include "window_geometry.h"

#include <QList>
#include <QMargins>
#include <QRect>
#include <QSize>
#include <Qt>

#include <chrono>
#include <optional>

// Where the window goes as the window system's events come, decided from
// plain values; the geometry it reckons with is in window_geometry.h.

// How far the window system may shift a window's edges as it answers the
// program's placement (Wine at 125 % and 150 % does by about 4 px).
inline constexpr int largest_nudge = 8;

// Who puts the program's window where, and draws its frame.
enum class Desktop {
    window_manager, // X11 with a window manager, or Windows: the program places the window, which gets a frame
    places_windows, // Wayland: the desktop places the window, and the program sets only its size
    bare,           // an X server without a window manager (kiosks, some remote sessions): no frame ever comes
};

// The time on the window's clock, counted from when it started.
using Time = std::chrono::milliseconds;

// How long after the program placed or showed the window the window system
// may still shift it by a few pixels, which is not a move of the user's.
inline constexpr Time nudge_time{500};
// How long after the window system first shows the window it may still be framing it.
inline constexpr Time framing_time{3000};
// How long a normal window stands still before its geometry counts as settled,
// longer than a window manager takes between resizing a window and saying why.
inline constexpr Time settle_time{250};
// The frame reckoned with until the window system has drawn one: a title bar
// at least as high as the desktops' own, so that a window made as tall as its
// screen is not mistaken for a maximized one (KWin maximizes a window that
// fills its screen when it first maps it, and then refuses to resize it).
inline constexpr QMargins likely_frame(0, 64, 0, 0);

// The window as the window system shows it at one moment.
struct Seen
{
    QRect place;            // the frame's top-left corner and the inner size
    QMargins frame;         // the widths of the frame drawn around it; none while none is
    Qt::WindowStates state; // maximized, minimized, full screen or normal
    bool exposed = true;    // the window system shows it on a screen
    QList<QRect> areas;     // every screen's free area, the primary screen's first
    QRect screen_area;      // the free area of the screen the window is on; null while Qt knows none
    int allowance = 0;      // the rounding_allowance() of the window's scale
};

// A fit that waits for the event loop to finish what is under way.
enum class PendingFit { none, after_screen_change, after_restore };

// What the program knows of its window between two events.
struct PlaceState
{
    Desktop desktop = Desktop::window_manager;
    QRect asked;                         // where the user, or the settings file, last asked the window to be
    QRect placed;                        // where the program last put it; null before its first fit
    QRect settled;                       // the normal window as it last stood still
    QMargins frame = likely_frame;       // the frame reckoned with: the last one seen, or the likely one before
    std::optional<Time> placed_at;       // when the program last placed or showed the window
    std::optional<Time> settles_at;      // when the window, if it moves no more, stands still
    std::optional<Time> framing_ends_at; // when the wait for the first frame is over
    bool framing = true;                 // the window system may still be framing the window first shown
    bool fit_waits_for_normal = false;   // a fit is owed to the window once it is normal again
    PendingFit pending = PendingFit::none;

    bool operator==(const PlaceState&) const = default;
};

// What the window's adapter does after an event.
enum class Action {
    none,
    place,      // fit the window now, to planned_fit()
    place_soon, // fit it once the event loop has finished what is under way, through pending_fit_runs()
};

struct Step
{
    PlaceState state;
    Action action = Action::none;

    bool operator==(const Step&) const = default;
};

// The state before the first fit: the place asked, within reach, and the frame
// to reckon with until one is seen (none where no window manager runs).
PlaceState first_state(const QRect& asked, Desktop desktop, const QList<QRect>& areas);

// The frame that every fit reckons with: the one the window system drew, or,
// while it has drawn none or has taken it off for full screen, the last one known.
QMargins frame_for_fit(const PlaceState& state, const Seen& seen);

// The normal window as the settings file keeps it: a maximized, minimized or
// full-screen window stands for the normal window it was handed over as.
QRect normal_place(const PlaceState& state, const Seen& seen);

// What the settings file keeps: the normal window's place, as the user or the
// settings file last asked for it, grown to the window's minimum size.
QRect kept(const PlaceState& state, const Seen& seen, const QSize& minimum);

// Where a fit puts the window for content that needs `needed`.
Placement planned_fit(const PlaceState& state, const Seen& seen, const QSize& needed);

// The least inner size for content that needs `needed`, on the screen where
// the normal window stands now.
QSize least_where_shown(const PlaceState& state, const Seen& seen, const QSize& needed);

// True when the normal window is smaller than content that needs `needed` may make it.
bool outgrown(const PlaceState& state, const Seen& seen, const QSize& needed);

// A fit asked for now (at start, for content that grew, for a frame seen): the
// user's own place first; a window that is not normal gets it once normal again.
Step fit_now(const PlaceState& state, const Seen& seen);

// The program has put the window where planned_fit() said: it now stands as `seen`.
PlaceState placed(PlaceState state, const Seen& seen, Time now);

// The window system shows the window; the wait for its frame starts with the first show.
PlaceState shown(PlaceState state, Time now);

// The window system moved the window (not the program's own fit): a shift
// moments after a placement is the window system's answer to it, and a frame
// seen while the window is being framed is fitted to at once.
Step moved(const PlaceState& state, const Seen& seen, Time now);

// The window system resized the window (not the program's own fit).
PlaceState resized(const PlaceState& state, const Seen& seen, Time now);

// The program's own fit moved or resized the window.
PlaceState moved_by_fit(PlaceState state, Time now);

// The window went from `old_state` to `seen.state`.
Step state_changed(const PlaceState& state, const Seen& seen, Qt::WindowStates old_state);

// A screen was added, removed, resized, rescaled or had its panels moved.
Step screens_changed(const PlaceState& state);

// The fit that place_soon asked for runs.
Step pending_fit_runs(const PlaceState& state, const Seen& seen);

// The clock reached `now`: the window may have stood still, or the framing time may be over.
Step time_passed(const PlaceState& state, const Seen& seen, Time now);

// The next time at which time_passed() has something to do; none when nothing waits.
std::optional<Time> next_deadline(const PlaceState& state);
