#include "placement.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

namespace {

// The free areas a fit reckons with: every screen's, or, where the desktop
// places windows, only that of the screen the window is on (the place Qt
// reports there is not where the window is).
QList<QRect> fit_areas(const PlaceState& state, const Seen& seen)
{
    if (state.desktop == Desktop::places_windows && !seen.screen_area.isNull())
        return {seen.screen_area};
    return seen.areas;
}

// A window that no longer stands where the program put it was moved or resized by the user.
bool moved_since_placed(const PlaceState& state, const QRect& place, int allowance)
{
    return !state.placed.isNull() && moved_by_user(state.placed, place, allowance);
}

// The place asked for, were the window found standing at `place`: after a move
// of the user's, the user's place. Where the desktop places windows itself
// (Wayland) the program can neither set nor read their place: only the size is
// the user's, and the place asked stays for a desktop where it can be set.
QRect asked_given(const PlaceState& state, const QRect& place, int allowance)
{
    if (!moved_since_placed(state, place, allowance))
        return state.asked;
    return state.desktop == Desktop::places_windows ? QRect(state.asked.topLeft(), place.size()) : place;
}

// From a move of the user's on, the user's place is the one asked for.
PlaceState take_users_place(PlaceState state, const QRect& place, int allowance)
{
    if (moved_since_placed(state, place, allowance)) {
        state.asked = asked_given(state, place, allowance);
        state.placed = place;
    }
    return state;
}

// A window that the window manager made cover a screen's free area, and that
// the program did not put there, is being maximized or made full screen, which
// the window manager may say only afterwards.
bool being_maximized(const PlaceState& state, const Seen& seen)
{
    return seen.place != state.placed && covers_an_area(framed(seen.place, seen.frame), seen.areas);
}

// The normal window as it stood before the window system took it over. Some
// window managers (xfwm4; Wine) resize the window to the whole screen before
// they report it maximized: that size is theirs, and the window as it last
// stood still is the user's.
QRect handed_over(const PlaceState& state, const Seen& seen)
{
    return being_maximized(state, seen) ? state.settled : seen.place;
}

// The window system may shift the window by a few pixels as it answers the
// program's placement or first shows it (Wine at 125 % and 150 % does, some
// 80 ms later): such a shift is where the program put the window, not a move.
PlaceState take_nudge(PlaceState state, const Seen& seen, Time now)
{
    if (state.placed_at && now - *state.placed_at <= nudge_time && !placed_by_window_system(seen.state)
        && !moved_by_user(state.placed, seen.place, largest_nudge))
        state.placed = seen.place;
    return state;
}

// A normal window is placed now; a maximized, minimized or full-screen one is
// left to the window system and fitted once it is normal again.
Step place_or_wait(PlaceState state, const Seen& seen)
{
    state.fit_waits_for_normal = placed_by_window_system(seen.state);
    return {state, state.fit_waits_for_normal ? Action::none : Action::place};
}

// Several reasons in one pass of the event loop make one fit, which takes the
// user's place only when every reason was a screen's change.
Step fit_soon(PlaceState state, PendingFit reason)
{
    const bool already_pending = state.pending != PendingFit::none;
    if (state.pending != PendingFit::after_restore)
        state.pending = reason;
    return {state, already_pending ? Action::none : Action::place_soon};
}

// The window has stood still since the last move: a geometry that covers a
// free area and that the program did not set is the window manager's, however
// late it reports the window maximized.
PlaceState settle(PlaceState state, const Seen& seen)
{
    state.settles_at.reset();
    if (!placed_by_window_system(seen.state) && !being_maximized(state, seen))
        state.settled = seen.place;
    return state;
}

// The framing time is over. A window that the window system has yet to show
// is still to be framed (a window manager busy with a starting desktop maps
// windows late): the wait goes on. A shown window that got no frame from a
// window manager has none, and is fitted again without the title bar reckoned
// with; where the desktop places windows (Wayland), its compositor may draw a
// frame that Qt never sees (KWin's), so the room for one is kept.
Step framing_over(PlaceState state, const Seen& seen, Time now)
{
    if (!seen.exposed) {
        state.framing_ends_at = now + framing_time;
        return {state};
    }
    state.framing = false;
    state.framing_ends_at.reset();
    if (state.desktop == Desktop::window_manager && seen.frame.isNull() && state.frame == likely_frame) {
        state.frame = QMargins();
        return fit_now(state, seen);
    }
    return {state};
}

bool due(const std::optional<Time>& deadline, Time now)
{
    return deadline && *deadline <= now;
}

} // namespace

PlaceState first_state(const QRect& asked, Desktop desktop, const QList<QRect>& areas)
{
    PlaceState state;
    state.desktop = desktop;
    state.asked = reachable(asked, areas);
    if (desktop == Desktop::bare)
        state.frame = QMargins();
    return state;
}

QMargins frame_for_fit(const PlaceState& state, const Seen& seen)
{
    return seen.frame.isNull() ? state.frame : seen.frame;
}

QRect normal_place(const PlaceState& state, const Seen& seen)
{
    return placed_by_window_system(seen.state) ? state.placed : seen.place;
}

QRect kept(const PlaceState& state, const Seen& seen, const QSize& minimum)
{
    return kept_geometry(asked_given(state, normal_place(state, seen), seen.allowance), minimum);
}

Placement planned_fit(const PlaceState& state, const Seen& seen, const QSize& needed)
{
    return fit(state.asked, needed, frame_for_fit(state, seen), fit_areas(state, seen));
}

QSize least_where_shown(const PlaceState& state, const Seen& seen, const QSize& needed)
{
    return fit(normal_place(state, seen), needed, frame_for_fit(state, seen), fit_areas(state, seen)).least;
}

bool outgrown(const PlaceState& state, const Seen& seen, const QSize& needed)
{
    const QSize size = normal_place(state, seen).size();
    return size.expandedTo(least_where_shown(state, seen, needed)) != size;
}

Step fit_now(const PlaceState& state, const Seen& seen)
{
    return place_or_wait(take_users_place(state, normal_place(state, seen), seen.allowance), seen);
}

PlaceState placed(PlaceState state, const Seen& seen, Time now)
{
    state.frame = frame_for_fit(state, seen);
    state.placed = state.settled = seen.place;
    state.placed_at = now;
    return state;
}

PlaceState shown(PlaceState state, Time now)
{
    state.placed_at = now;
    if (state.framing && !state.framing_ends_at)
        state.framing_ends_at = now + framing_time;
    return state;
}

Step moved(const PlaceState& state, const Seen& seen, Time now)
{
    const PlaceState nudged = resized(state, seen, now);
    if (nudged.framing && seen.frame != nudged.frame && !being_maximized(nudged, seen))
        return fit_now(nudged, seen);
    return {nudged};
}

PlaceState resized(const PlaceState& state, const Seen& seen, Time now)
{
    return take_nudge(moved_by_fit(state, now), seen, now);
}

PlaceState moved_by_fit(PlaceState state, Time now)
{
    state.settles_at = now + settle_time;
    return state;
}

Step state_changed(const PlaceState& state, const Seen& seen, Qt::WindowStates old_state)
{
    const bool was_normal = !placed_by_window_system(old_state);
    const bool is_normal = !placed_by_window_system(seen.state);
    if (was_normal && !is_normal) // what the user did to the normal window before handing it over
        return {take_users_place(state, handed_over(state, seen), seen.allowance)};
    if (is_normal && state.fit_waits_for_normal) // the window system may still be restoring its geometry
        return fit_soon(state, PendingFit::after_restore);
    return {state};
}

Step screens_changed(const PlaceState& state)
{
    return fit_soon(state, PendingFit::after_screen_change);
}

// A window manager moves a window to keep it on a screen that shrank, before or
// after Qt reports the change: what the user asked for is the window as it
// stood still before, and nothing while the window system is still restoring a
// window made normal again.
Step pending_fit_runs(const PlaceState& state, const Seen& seen)
{
    PlaceState next = state;
    next.pending = PendingFit::none;
    if (state.pending == PendingFit::after_screen_change)
        next = take_users_place(next, next.settled, seen.allowance);
    return place_or_wait(next, seen);
}

Step time_passed(const PlaceState& state, const Seen& seen, Time now)
{
    const PlaceState settled = due(state.settles_at, now) ? settle(state, seen) : state;
    if (due(settled.framing_ends_at, now))
        return framing_over(settled, seen, now);
    return {settled};
}

std::optional<Time> next_deadline(const PlaceState& state)
{
    if (state.settles_at && state.framing_ends_at)
        return std::min(*state.settles_at, *state.framing_ends_at);
    return state.settles_at ? state.settles_at : state.framing_ends_at;
}
