/*
 * Checks the placement logic with fixed numbers and without opening a window: screens, frames and
 * window states are plain values handed in, and the results are compared as values. The first half
 * covers geometry, from fitting a wanted place to the screens to telling a user's move from a
 * nudge. The second half covers decisions over time, where functions take a PlaceState, what is
 * seen of the window and often a time, and return the next state, either alone or in a Step that
 * pairs it with an Action. Tests chain such calls by passing the state of one step to the next.
 */
#include "desktop/placement.h"

#include <gtest/gtest.h>

#include <ostream>

// GoogleTest finds a PrintTo by argument-dependent lookup, so it has to stand in the namespace of
// its type. QRect is a global type, which is why this function is outside the unnamed namespace
// below; moved in there, it would no longer be found and a failed comparison would be harder to
// read.
void PrintTo(const QRect& rect, std::ostream* out)
{
    *out << "(" << rect.x() << ", " << rect.y() << ", " << rect.width() << "x" << rect.height() << ")";
}

// Global for the same lookup reason as the QRect printer; it makes a mismatch of the least size
// readable.
void PrintTo(const QSize& size, std::ostream* out)
{
    *out << size.width() << "x" << size.height();
}

namespace {

// The screens share one coordinate system with the laptop's top left corner as its origin. Many
// expected values below are worked out from 1280 and 800, so changing this size means
// recalculating them.
const QRect laptop(0, 0, 1280, 800);
const QRect laptop_under_panel(0, 0, 1280, 770); // a task bar 30 px high at the bottom
// Starts exactly where the laptop ends, at x = 1280, so a window can lie across both without a
// gap. It is also taller, which leaves a strip below y = 800 that belongs to this screen only.
const QRect monitor_to_the_right(1280, 0, 1920, 1080);
// Ends at x = 0, where the laptop begins, so places on it have negative x values that are
// nevertheless valid.
const QRect monitor_to_the_left(-1920, 0, 1920, 1080);
// QMargins takes left, top, right, bottom. The frame therefore adds 1 + 1 = 2 to the width and 22
// + 5 = 27 to the height, the two sums behind most expected places: a window 450x520 takes up
// 452x547 on the screen.
const QMargins openbox_frame(1, 22, 1, 5);
// Default-constructed margins are all zero, so a frame not yet reported looks the same as no frame
// at all.
const QMargins unknown_frame;
// The size the content needs in most rows. It is smaller than the laptop's free area, so it comes
// back unchanged as the least size.
const QSize minimum(400, 480);

// Where fit() puts a window, for one or several screens, a frame known or not
// yet known, and content that fits or is taller than the screen.
struct FitCase
{
    // Becomes part of the test's name through the generator at the end of the table, so it must be
    // unique in the table and consist of ASCII letters, digits and underscores only.
    const char* name;
    // The position is the frame's top left corner, while the size is that of the content without
    // the frame. Mixing the two up shifts every result that touches an edge by the frame's
    // margins.
    QRect wanted;
    // Lower bound for the size: a wanted 100x100 with 400x480 needed becomes 400x480.
    QSize needed;
    QMargins frame;
    // Free areas, one for each screen, with panels already taken off. A window lying across
    // several is fitted to the one it overlaps most, not the one holding its centre: content at
    // (1000, 600) of 450x520 covers 280x200 = 56000 pixels of the laptop and 170x480 = 81600 of
    // the monitor to the right, so the monitor decides.
    QList<QRect> areas;
    QRect geometry;
    // The least size the window may be given, which is the needed size cut to what the screen can
    // hold. With 2600 needed on the laptop it is 800 - 27 = 773 high; a larger minimum would force
    // the window past the screen's edge again.
    QSize least;
};

// Without this, GoogleTest would describe a failed row by dumping the bytes of the struct. It
// stands in the unnamed namespace because FitCase does, so that the lookup finds it.
void PrintTo(const FitCase& row, std::ostream* out)
{
    *out << row.name;
}

class Fit : public testing::TestWithParam<FitCase>
{
};

// Both results of one call are checked, since they have to agree: a geometry cut to the screen is
// of no use if the least size still asks for more. The expectations do not stop the test, so a
// failing row shows both.
TEST_P(Fit, PutsTheWindowWithinReach)
{
    const FitCase& row = GetParam();
    const Placement placement = fit(row.wanted, row.needed, row.frame, row.areas);
    EXPECT_EQ(placement.geometry, row.geometry);
    EXPECT_EQ(placement.least, row.least);
}

// Right and bottom edges are kept by moving back: x = 1280 - 452 = 828, y = 800 - 547 = 253. Past
// the left edge a window stays, as -100 and -1 show, but above the top it comes down to 0. Too
// large a size is cut first, under the panel to 770 - 27 = 743 high. The size 2147483647 is the
// largest int, so adding a margin to it unchecked would overflow. A place on no screen becomes
// (200, 200), which is itself fitted: with the only screen starting at 2000, x becomes 2000 and y
// stays 200.
INSTANTIATE_TEST_SUITE_P(Screens, Fit,
                         testing::Values(FitCase{"on_a_screen_stays",
                                                 QRect(200, 200, 450, 520),
                                                 minimum,
                                                 openbox_frame,
                                                 {laptop},
                                                 QRect(200, 200, 450, 520),
                                                 minimum},
                                         FitCase{"smaller_than_the_content_grows",
                                                 QRect(200, 200, 100, 100),
                                                 minimum,
                                                 openbox_frame,
                                                 {laptop},
                                                 QRect(200, 200, 400, 480),
                                                 minimum},
                                         FitCase{"past_the_right_and_bottom_edges_moves_back",
                                                 QRect(1000, 500, 450, 520),
                                                 minimum,
                                                 openbox_frame,
                                                 {laptop},
                                                 QRect(828, 253, 450, 520),
                                                 minimum},
                                         FitCase{"bottom_edge_is_the_free_areas",
                                                 QRect(200, 250, 450, 520),
                                                 minimum,
                                                 openbox_frame,
                                                 {laptop_under_panel},
                                                 QRect(200, 223, 450, 520),
                                                 minimum},
                                         FitCase{"above_the_top_comes_down_so_the_title_bar_can_be_grabbed",
                                                 QRect(200, -400, 450, 520),
                                                 minimum,
                                                 openbox_frame,
                                                 {laptop},
                                                 QRect(200, 0, 450, 520),
                                                 minimum},
                                         FitCase{"partly_past_the_left_edge_keeps_its_place",
                                                 QRect(-100, 100, 450, 520),
                                                 minimum,
                                                 openbox_frame,
                                                 {laptop},
                                                 QRect(-100, 100, 450, 520),
                                                 minimum},
                                         FitCase{"whole_screen_of_a_maximized_window_is_made_to_fit",
                                                 QRect(-1, -1, 1280, 781),
                                                 minimum,
                                                 openbox_frame,
                                                 {laptop},
                                                 QRect(-1, 0, 1278, 773),
                                                 minimum},
                                         FitCase{"larger_than_the_screen_takes_the_free_area",
                                                 QRect(300, 300, 2000, 2000),
                                                 minimum,
                                                 openbox_frame,
                                                 {laptop_under_panel},
                                                 QRect(0, 0, 1278, 743),
                                                 minimum},
                                         FitCase{"hand_edited_huge_size_takes_the_free_area",
                                                 QRect(0, 0, 2147483647, 2147483647),
                                                 minimum,
                                                 openbox_frame,
                                                 {laptop},
                                                 QRect(0, 0, 1278, 773),
                                                 minimum},
                                         FitCase{"content_taller_than_the_screen_is_cut_to_it",
                                                 QRect(200, 200, 450, 520),
                                                 QSize(400, 2600),
                                                 openbox_frame,
                                                 {laptop},
                                                 QRect(200, 0, 450, 773),
                                                 QSize(400, 773)},
                                         FitCase{"frame_not_yet_known_counts_as_none",
                                                 QRect(1000, 500, 450, 520),
                                                 minimum,
                                                 unknown_frame,
                                                 {laptop},
                                                 QRect(830, 280, 450, 520),
                                                 minimum},
                                         FitCase{"on_no_screen_opens_at_the_default_place",
                                                 QRect(5000, 5000, 500, 560),
                                                 minimum,
                                                 openbox_frame,
                                                 {laptop},
                                                 QRect(200, 200, 500, 560),
                                                 minimum},
                                         FitCase{"parked_minimized_place_opens_at_the_default_place",
                                                 QRect(-32000, -32000, 450, 520),
                                                 minimum,
                                                 openbox_frame,
                                                 {laptop},
                                                 QRect(200, 200, 450, 520),
                                                 minimum},
                                         FitCase{"on_the_second_screen_fits_that_one",
                                                 QRect(2800, 700, 450, 520),
                                                 minimum,
                                                 openbox_frame,
                                                 {laptop, monitor_to_the_right},
                                                 QRect(2748, 533, 450, 520),
                                                 minimum},
                                         FitCase{"across_two_screens_fits_the_one_it_overlaps_most",
                                                 QRect(1100, 100, 450, 900),
                                                 minimum,
                                                 openbox_frame,
                                                 {laptop, monitor_to_the_right},
                                                 QRect(1100, 100, 450, 900),
                                                 minimum},
                                         FitCase{"across_two_screens_mostly_on_the_smaller_one",
                                                 QRect(1000, 100, 450, 900),
                                                 minimum,
                                                 openbox_frame,
                                                 {laptop, monitor_to_the_right},
                                                 QRect(828, 0, 450, 773),
                                                 minimum},
                                         FitCase{"centre_on_neither_screen_still_fits_the_one_it_overlaps_most",
                                                 QRect(1000, 600, 450, 520),
                                                 minimum,
                                                 openbox_frame,
                                                 {laptop, monitor_to_the_right},
                                                 QRect(1000, 533, 450, 520),
                                                 minimum},
                                         FitCase{"screen_to_the_left_keeps_negative_coordinates",
                                                 QRect(-1500, 100, 450, 520),
                                                 minimum,
                                                 openbox_frame,
                                                 {laptop, monitor_to_the_left},
                                                 QRect(-1500, 100, 450, 520),
                                                 minimum},
                                         FitCase{"screen_gone_falls_back_to_the_default_place",
                                                 QRect(2800, 700, 450, 520),
                                                 minimum,
                                                 openbox_frame,
                                                 {laptop},
                                                 QRect(200, 200, 450, 520),
                                                 minimum},
                                         FitCase{"screen_without_a_size_counts_as_none",
                                                 QRect(200, 200, 450, 520),
                                                 minimum,
                                                 likely_frame,
                                                 {QRect()},
                                                 QRect(200, 200, 450, 520),
                                                 minimum},
                                         FitCase{"wholly_left_of_the_only_screen_starts_at_its_edge",
                                                 QRect(300, 300, 450, 520),
                                                 minimum,
                                                 openbox_frame,
                                                 {QRect(2000, 0, 1280, 800)},
                                                 QRect(2000, 200, 450, 520),
                                                 minimum}),
                         [](const testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

// Whether a window no longer standing where the program put it was moved by the
// user, or only nudged by the window system as it answered the placement.
struct MoveCase
{
    const char* name;
    // Where the window is found, compared with the fixed place (200, 200, 450, 520) in the test
    // body.
    QRect shown;
    // Selects the tolerance: largest_nudge right after a placement, none later. The same small
    // shift can therefore be a nudge in one row and a user's move in another.
    bool just_placed;
    bool by_user;
};

void PrintTo(const MoveCase& row, std::ostream* out)
{
    *out << row.name;
}

// Separate fixture type, because a parameterized suite is tied to one parameter type.
class Move : public testing::TestWithParam<MoveCase>
{
};

TEST_P(Move, OnlyTheFramingNudgeIsNoMove)
{
    const QRect placed(200, 200, 450, 520);
    // With an allowance of 0, a single pixel counts as a move, as the row with the width 451
    // shows.
    const int allowance = GetParam().just_placed ? largest_nudge : 0;
    EXPECT_EQ(moved_by_user(placed, GetParam().shown, allowance), GetParam().by_user);
}

// The limit is inclusive and lies at 8 pixels: 208 is still a nudge from 200, while 209 is a move.
// The size gets a tolerance as well, since a height of 517 instead of 520 passes as a nudge, but a
// width 50 pixels larger does not.
INSTANTIATE_TEST_SUITE_P(
    Moves, Move,
    testing::Values(MoveCase{"unmoved", QRect(200, 200, 450, 520), false, false},
                    MoveCase{"nudged_as_it_was_just_placed", QRect(203, 197, 450, 517), true, false},
                    MoveCase{"nudged_by_the_most_allowed", QRect(208, 208, 450, 520), true, false},
                    MoveCase{"moved_further_as_it_was_just_placed", QRect(209, 200, 450, 520), true, true},
                    MoveCase{"resized_as_it_was_just_placed", QRect(200, 200, 500, 520), true, true},
                    MoveCase{"small_move_later", QRect(205, 206, 450, 520), false, true},
                    MoveCase{"one_pixel_resize_later", QRect(200, 200, 451, 520), false, true}),
    [](const testing::TestParamInfo<MoveCase>& info) { return std::string(info.param.name); });

// At a fractional scale, converting between logical and device pixels can round a coordinate to
// its neighbour. Whole scales such as 2.0 divide without such a remainder, so there a difference
// of one pixel must still count.
TEST(RoundingAllowance, OnePixelAtFractionalScalesOnly)
{
    EXPECT_EQ(rounding_allowance(1.0), 0);
    EXPECT_EQ(rounding_allowance(2.0), 0);
    EXPECT_EQ(rounding_allowance(1.25), 1);
    EXPECT_EQ(rounding_allowance(1.5), 1);
}

TEST(Reachable, PlaceOnNoScreenMovesToTheDefaultPlaceWithASizeAScreenCanHold)
{
    // A place that is on a screen comes back untouched; no frame is passed in, so no room is
    // reckoned for one.
    EXPECT_EQ(reachable(QRect(300, 110, 450, 520), {laptop}), QRect(300, 110, 450, 520));
    // The row y = 5000 lies below the laptop, so the default place is taken although the huge
    // width spans the screen's columns. The width is capped at 1 << 20 = 1048576, which leaves
    // later additions of positions and margins far from the limit of an int, while the height of
    // 520 is kept.
    EXPECT_EQ(reachable(QRect(-100000, 5000, 2147483000, 520), {laptop}), QRect(200, 200, 1 << 20, 520));
}

// Qt::WindowStates is a set of flags, so the check has to look for particular bits rather than
// compare with WindowNoState: an active window is still a normal one, and minimized together with
// maximized still belongs to the window system.
TEST(WindowStates, OnlyANormalWindowIsPlacedByTheProgram)
{
    EXPECT_FALSE(placed_by_window_system(Qt::WindowNoState));
    EXPECT_FALSE(placed_by_window_system(Qt::WindowActive));
    EXPECT_TRUE(placed_by_window_system(Qt::WindowMaximized));
    EXPECT_TRUE(placed_by_window_system(Qt::WindowMinimized));
    EXPECT_TRUE(placed_by_window_system(Qt::WindowMinimized | Qt::WindowMaximized));
    EXPECT_TRUE(placed_by_window_system(Qt::WindowFullScreen));
}

TEST(KeptGeometry, IsTheAskedPlaceGrownToWhatTheContentNeeds)
{
    // Width and height are raised separately and never lowered: 900x900 stays although 400x480
    // would do, and 450x520 with 400x700 needed becomes 450x700. No screen takes part, so the
    // result may be larger than one; cutting is left to the fit.
    EXPECT_EQ(kept_geometry(QRect(300, 110, 900, 900), QSize(400, 480)), QRect(300, 110, 900, 900));
    EXPECT_EQ(kept_geometry(QRect(300, 110, 450, 520), QSize(400, 700)), QRect(300, 110, 450, 700));
}

// The decisions of the window's place over time, as functions of the state and
// what the window system shows. The window below stands where the program put it.
const QRect put(300, 150, 450, 520);

// The defaults describe the quiet case, a normal framed window on the laptop alone. Tests pass or
// change only what they are about, such as the state or the exposed flag.
Seen seen_at(const QRect& place, const QMargins& frame = openbox_frame, Qt::WindowStates state = Qt::WindowNoState)
{
    return {place, frame, state, true, {laptop}, laptop, 0};
}

// The state of a window the program placed at `put` at time 0 with the frame
// `frame`, shown, while the window system may still be framing it.
PlaceState placed_at_put(Desktop desktop = Desktop::window_manager, const QMargins& frame = openbox_frame)
{
    // The order follows a window's life: asked for, placed, then shown. Both later calls use time
    // 0, so the times in the tests are also the time since the placement. Framing is still under
    // way afterwards, and tests about anything else switch it off themselves.
    PlaceState state = first_state(put, desktop, {laptop});
    state = placed(state, seen_at(put, frame), Time(0));
    return shown(state, Time(0));
}

// Where the first fit puts a window that has no frame yet: a title bar is
// reckoned with wherever one is to come, and nowhere else.
struct FirstFitCase
{
    const char* name;
    Desktop desktop;
    // Taken into the state by first_state; the window itself has no place to show yet, so this is
    // the only source of the position.
    QRect asked;
    QRect geometry;
};

void PrintTo(const FirstFitCase& row, std::ostream* out)
{
    *out << row.name;
}

class FirstFit : public testing::TestWithParam<FirstFitCase>
{
};

// Planning uses the state returned by fit_now, not the one passed in, as a caller acting on
// Action::place would. The empty QRect and QMargins stand for a window that has neither a place
// nor a frame so far.
TEST_P(FirstFit, ReckonsWithATitleBarOnlyWhereOneIsToCome)
{
    const FirstFitCase& row = GetParam();
    const PlaceState state = first_state(row.asked, row.desktop, {laptop});
    const Step step = fit_now(state, seen_at(QRect(), QMargins()));
    EXPECT_EQ(step.action, Action::place);
    EXPECT_EQ(planned_fit(step.state, seen_at(QRect(), QMargins()), minimum).geometry, row.geometry);
}

// The expected frame takes 64 pixels of height, so a 650 high window can start no lower than 800 -
// 650 - 64 = 86, and asked for at 90 it moves up by 4. Without a window manager 90 + 650 = 740
// fits as it is. The default place is fitted in the same way: for a height of 540 it becomes 800 -
// 540 - 64 = 196 with room for a title bar and stays at 200 without.
INSTANTIATE_TEST_SUITE_P(
    Desktops, FirstFit,
    testing::Values(FirstFitCase{"low_window_under_a_window_manager_leaves_room_for_a_title_bar",
                                 Desktop::window_manager, QRect(120, 90, 610, 650), QRect(120, 86, 610, 650)},
                    FirstFitCase{"low_window_without_a_window_manager_opens_where_asked", Desktop::bare,
                                 QRect(120, 90, 610, 650), QRect(120, 90, 610, 650)},
                    FirstFitCase{"on_no_screen_under_a_window_manager", Desktop::window_manager,
                                 QRect(-2600, 150, 500, 540), QRect(200, 196, 500, 540)},
                    FirstFitCase{"on_no_screen_without_a_window_manager_opens_at_the_default_place", Desktop::bare,
                                 QRect(-2600, 150, 500, 540), QRect(200, 200, 500, 540)},
                    FirstFitCase{"where_the_desktop_places_windows_leaves_room_for_a_title_bar",
                                 Desktop::places_windows, QRect(120, 90, 610, 650), QRect(120, 86, 610, 650)}),
    [](const testing::TestParamInfo<FirstFitCase>& info) { return std::string(info.param.name); });

// When the framing time is over: a window not yet shown waits on; a shown one
// that a window manager framed keeps its frame; one that got none has none,
// unless the desktop places windows, whose compositor may draw a frame that Qt
// never sees (KWin on Wayland).
struct FramingCase
{
    const char* name;
    Desktop desktop;
    // What the window system reports when the time is over, as opposed to the frame below, which
    // is the one the state is expected to go on reckoning with.
    QMargins frame_seen;
    bool exposed;
    // Expected value: true means that the decision is put off and another framing period begins.
    bool framing;
    QMargins frame;
    Action action;
};

void PrintTo(const FramingCase& row, std::ostream* out)
{
    *out << row.name;
}

class FramingOver : public testing::TestWithParam<FramingCase>
{
};

TEST_P(FramingOver, DecidesTheFrameOnce)
{
    const FramingCase& row = GetParam();
    PlaceState state = first_state(put, row.desktop, {laptop});
    // Placed without a visible frame, so that the state holds only what it assumes for this
    // desktop. The window counts as shown from time 0, which makes framing_time the exact moment
    // of the first deadline.
    state = shown(placed(state, seen_at(put, QMargins()), Time(0)), Time(0));
    Seen seen = seen_at(put, row.frame_seen);
    seen.exposed = row.exposed;
    const Step step = time_passed(state, seen, framing_time);
    EXPECT_EQ(step.state.framing, row.framing);
    EXPECT_EQ(step.state.frame, row.frame);
    EXPECT_EQ(step.action, row.action);
    // A window that waits on is looked at again after one more period, at 2 * framing_time. Once
    // the frame is decided there must be no deadline left, or a timer would go on firing for
    // nothing.
    EXPECT_EQ(next_deadline(step.state), row.framing ? std::optional(2 * framing_time) : std::nullopt);
}

// A new fit is asked for only where the decision changes the frame reckoned with: under a window
// manager, room was kept for a title bar that did not come. Without a window manager no room was
// kept, so the same empty frame calls for nothing. In the framed row the state keeps likely_frame
// although another frame is seen, because a seen frame takes precedence in a fit anyway.
INSTANTIATE_TEST_SUITE_P(
    Framing, FramingOver,
    testing::Values(FramingCase{"not_yet_shown_waits_on", Desktop::window_manager, QMargins(), false, true,
                                likely_frame, Action::none},
                    FramingCase{"framed_keeps_its_frame", Desktop::window_manager, openbox_frame, true, false,
                                likely_frame, Action::none},
                    FramingCase{"unframed_under_a_window_manager_has_none", Desktop::window_manager, QMargins(), true,
                                false, QMargins(), Action::place},
                    FramingCase{"unframed_where_the_desktop_places_windows_keeps_room_for_one", Desktop::places_windows,
                                QMargins(), true, false, likely_frame, Action::none},
                    FramingCase{"without_a_window_manager_had_none_all_along", Desktop::bare, QMargins(), true, false,
                                QMargins(), Action::none}),
    [](const testing::TestParamInfo<FramingCase>& info) { return std::string(info.param.name); });

// A move of the window system's: within moments of the placement, a shift of a
// few pixels is the window system's answer (the place the program put the
// window at becomes it); any other is the user's, which a later fit takes.
struct MovedCase
{
    const char* name;
    // Time since the placement, as the window was placed at time 0.
    Time at;
    QRect place;
    Qt::WindowStates state;
    // Expected place of the program's own: the new place after a nudge, or still the old one, so
    // that the difference marks the move as the user's.
    QRect placed;
};

void PrintTo(const MovedCase& row, std::ostream* out)
{
    *out << row.name;
}

class Moved : public testing::TestWithParam<MovedCase>
{
};

TEST_P(Moved, TakesOnlyTheWindowSystemsAnswerAsItsOwnPlace)
{
    const MovedCase& row = GetParam();
    PlaceState state = placed_at_put();
    // While framing is under way, a move can also lead to a fit. Ending it here leaves the
    // judgement of the move as the only thing tested.
    state.framing = false;
    const Step step = moved(state, seen_at(row.place, openbox_frame, row.state), row.at);
    EXPECT_EQ(step.state.placed, row.placed);
    EXPECT_EQ(step.state.asked, put) << "taken only by a fit";
    // Counted from this event, so each further move puts the moment of standing still off again.
    EXPECT_EQ(step.state.settles_at, row.at + settle_time);
    EXPECT_EQ(step.action, Action::none);
}

// Time, distance and state must all speak for a nudge. The shift by (4, -4) is one at 80 but not a
// moment after nudge_time, whose end itself still counts; 8 pixels pass and 9 do not; and a shift
// of 3 pixels is not taken over when the window is maximized, since that place is not the normal
// window's.
INSTANTIATE_TEST_SUITE_P(
    Moves, Moved,
    testing::Values(
        MovedCase{"nudged_as_it_was_just_placed", Time(80), QRect(304, 146, 450, 520), {}, QRect(304, 146, 450, 520)},
        MovedCase{"nudged_at_the_end_of_the_nudge_time",
                  nudge_time,
                  QRect(308, 150, 450, 520),
                  {},
                  QRect(308, 150, 450, 520)},
        MovedCase{"shifted_after_the_nudge_time", nudge_time + Time(1), QRect(304, 146, 450, 520), {}, put},
        MovedCase{"moved_further_as_it_was_just_placed", Time(80), QRect(309, 150, 450, 520), {}, put},
        MovedCase{"maximized_as_it_was_just_placed", Time(80), QRect(303, 150, 450, 520), Qt::WindowMaximized, put}),
    [](const testing::TestParamInfo<MovedCase>& info) { return std::string(info.param.name); });

// A frame seen while the window is being framed is fitted to at once; after
// the framing time, or when the frame is the one reckoned with, it is not.
TEST(MovedWhileFraming, AFrameSeenIsFittedToAtOnce)
{
    const QMargins kwin_frame(0, 30, 0, 0);
    EXPECT_EQ(moved(placed_at_put(), seen_at(put, kwin_frame), Time(1000)).action, Action::place);
    EXPECT_EQ(moved(placed_at_put(), seen_at(put, openbox_frame), Time(1000)).action, Action::none);
    // The same frame and time as in the first check, with only the framing flag changed: the flag
    // decides here, not the clock.
    PlaceState framed = placed_at_put();
    framed.framing = false;
    EXPECT_EQ(moved(framed, seen_at(put, kwin_frame), Time(1000)).action, Action::none);
}

// One notion of the frame for every fit: the one drawn, or, while none is
// seen, the one reckoned with until then.
TEST(FrameForFit, IsTheOneSeenOrTheLastOneKnown)
{
    // Placed while no frame was visible, on a desktop that may draw one unseen, so the state goes
    // on reckoning with likely_frame.
    const PlaceState state = placed_at_put(Desktop::places_windows, QMargins());
    EXPECT_EQ(frame_for_fit(state, seen_at(put, QMargins())), likely_frame);
    EXPECT_EQ(frame_for_fit(state, seen_at(put, openbox_frame)), openbox_frame);
    // The top and bottom of likely_frame add up to 64, hence 800 - 64 = 736. This call and the
    // planned fit must give the same least size, or the window's minimum would change between a
    // fit and the moments without one.
    EXPECT_EQ(least_where_shown(state, seen_at(put, QMargins()), QSize(400, 2600)), QSize(400, 800 - 64));
    EXPECT_EQ(planned_fit(state, seen_at(put, QMargins()), QSize(400, 2600)).least, QSize(400, 800 - 64));
}

// Handing the window over to the window system keeps what the user did to the
// normal window: a move of the user's, or, when the window manager gave the
// window the whole screen before it said so (xfwm4), the window as it last
// stood still. Made normal again, a window owed a fit gets it once the event
// loop is done.
TEST(StateChanged, HandingOverKeepsTheUsersNormalWindow)
{
    // Lies (40, 20) away from the place the program chose, well beyond a nudge, so it can only be
    // the user's.
    const QRect users(340, 170, 450, 520);
    PlaceState state = placed_at_put();
    state.settled = users;
    // What is seen carries the new state, and the last argument is the state before the change.
    const Step moved_then_maximized =
        state_changed(state, seen_at(users, openbox_frame, Qt::WindowMaximized), Qt::WindowNoState);
    EXPECT_EQ(moved_then_maximized.state.asked, users);
    // With the frame added this is 1280x800, the laptop's whole free area. Taken as the user's
    // place, it would make the window screen-sized after it is restored.
    const QRect whole_screen(0, 0, 1278, 773);
    const Step whole_screen_first =
        state_changed(state, seen_at(whole_screen, openbox_frame, Qt::WindowMaximized), Qt::WindowNoState);
    EXPECT_EQ(whole_screen_first.state.asked, users) << "the window as it last stood still";

    // The flag records that a fit was due while the window system had charge of the window. Only
    // with it set does the return to normal ask for one.
    state.fit_waits_for_normal = true;
    EXPECT_EQ(state_changed(state, seen_at(put), Qt::WindowMaximized).action, Action::place_soon);
    state.fit_waits_for_normal = false;
    EXPECT_EQ(state_changed(state, seen_at(put), Qt::WindowMaximized).action, Action::none);
}

// Several reasons for a fit in one pass of the event loop make one fit, which
// takes the window as it last stood still only when every reason was a
// screen's change (a window manager pushes the window onto a screen that shrank).
TEST(PendingFit, OneFitForAPassTakingTheStillWindowAfterScreenChangesOnly)
{
    const QRect still(320, 110, 450, 520);
    PlaceState state = placed_at_put();
    state.settled = still;
    const Step first = screens_changed(state);
    EXPECT_EQ(first.action, Action::place_soon);
    const Step second = screens_changed(first.state);
    EXPECT_EQ(second.action, Action::none) << "already pending";
    // The window is now seen at (100, 50), as if pushed there by the window manager. The fit has
    // to start from the place where it stood still, or each screen change would let the window
    // drift.
    const Step ran = pending_fit_runs(second.state, seen_at(QRect(100, 50, 450, 520)));
    EXPECT_EQ(ran.action, Action::place);
    EXPECT_EQ(ran.state.asked, still);
    // Cleared by the run, so that the next reason can schedule a fit again.
    EXPECT_EQ(ran.state.pending, PendingFit::none);

    // Branches off after the first screen change, with that fit still pending, and adds a restored
    // window as a second reason of another kind.
    PlaceState restoring = first.state;
    restoring.fit_waits_for_normal = true;
    const Step restored = state_changed(restoring, seen_at(QRect(0, 0, 1278, 773)), Qt::WindowMaximized);
    EXPECT_EQ(restored.action, Action::none) << "already pending";
    // With mixed reasons neither the settled place nor the screen-sized one now seen is taken; the
    // place asked for at first stays.
    EXPECT_EQ(pending_fit_runs(restored.state, seen_at(QRect(0, 0, 1278, 773))).state.asked, put);
}

// A normal window that stood still for the settle time is settled there; one
// that covers a free area where the program did not put it is the window
// manager's, however late it says it maximized it.
TEST(TimePassed, SettlesOnlyANormalWindowTheProgramOrTheUserPut)
{
    PlaceState state = placed_at_put();
    state.framing = false;
    // Removes the deadline of the framing as well, so that next_deadline can report nothing but
    // the settling.
    state.framing_ends_at.reset();
    const QRect users(340, 170, 450, 520);
    // The move at 1000 starts the settling and the check at 1250 finds it complete. The state
    // returned by moved has to be passed on, since it holds the moment at which the window
    // settles.
    const Step settled = time_passed(moved(state, seen_at(users), Time(1000)).state, seen_at(users), Time(1250));
    EXPECT_EQ(settled.state.settled, users);
    EXPECT_EQ(next_deadline(settled.state), std::nullopt);
    const QRect whole_screen(0, 0, 1278, 773);
    // Nothing here says that the window is maximized; its state is still normal. Only the covered
    // free area gives it away, so the settled place stays the earlier one both before and after
    // the settle time.
    const PlaceState covering = moved(state, seen_at(whole_screen), Time(1000)).state;
    EXPECT_EQ(time_passed(covering, seen_at(whole_screen), Time(1249)).state.settled, put) << "not yet still";
    EXPECT_EQ(time_passed(covering, seen_at(whole_screen), Time(1250)).state.settled, put);
}

} // namespace
