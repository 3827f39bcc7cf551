/*
 * Checks the arithmetic that keeps a window within reach, without opening a window. fit() turns a
 * wanted place, the size the content needs, the frame and the free areas of the screens into a
 * geometry and a least size. moved_by_user() compares where a window was put with where it now
 * stands, and the remaining tests cover the allowance for rounding, places on no screen, window
 * states and the geometry to keep. In the geometries expected of fit(), x and y are the corner of
 * the frame, while width and height leave the frame out.
 */
#include "desktop/placement.h"

#include <gtest/gtest.h>

#include <ostream>

// It has to stand in the global namespace, where QRect is declared, for GoogleTest to find it;
// otherwise a failed comparison prints raw bytes.
void PrintTo(const QRect& rect, std::ostream* out)
{
    *out << "(" << rect.x() << ", " << rect.y() << ", " << rect.width() << "x" << rect.height() << ")";
}

// Global for the same reason as the one for QRect.
void PrintTo(const QSize& size, std::ostream* out)
{
    *out << size.width() << "x" << size.height();
}

namespace {

const QRect laptop(0, 0, 1280, 800);
const QRect laptop_under_panel(0, 0, 1280, 770); // a task bar 30 px high at the bottom
// Begins at the x where the laptop ends and reaches to 1280 + 1920 = 3200 across and 1080 down.
const QRect monitor_to_the_right(1280, 0, 1920, 1080);
// Reaches from -1920 up to 0, so a place on it has a negative x that must not be taken for one off
// the screens.
const QRect monitor_to_the_left(-1920, 0, 1920, 1080);
// In the order left, top, right, bottom: the frame adds 1 + 1 = 2 to the width and 22 + 5 = 27 to
// the height. On the laptop that leaves 1280 - 2 = 1278 by 800 - 27 = 773 for the content, and
// above the task bar 770 - 27 = 743 in height.
const QMargins openbox_frame(1, 22, 1, 5);
// Default margins are zero, so 1000, 500 moves back to 1280 - 450 = 830 and 800 - 520 = 280,
// further than the framed window may go.
const QMargins unknown_frame;
const QSize minimum(400, 480);

// Where fit() puts a window, for one or several screens, a frame known or not
// yet known, and content that fits or is taller than the screen.
struct FitCase
{
    const char* name;
    // May hold sizes up to the largest int, so the size has to be cut before the frame is added,
    // or the sum would overflow.
    QRect wanted;
    // A wanted size below this grows to it, 100 x 100 to 400 x 480, as far as the screen has room.
    QSize needed;
    QMargins frame;
    // The free areas, without task bars. A window that overlaps none of them goes to the default
    // place 200, 200 and keeps its size if that fits.
    QList<QRect> areas;
    // Where the one screen begins at x 2000, even the default place lies wholly left of it, so x
    // becomes 2000 and y stays 200.
    QRect geometry;
    // Equals `needed` unless the screen is too small for it: of 400 x 2600 the laptop leaves 400 x
    // 773. A larger minimum would force the window past the screen again.
    QSize least;
};

void PrintTo(const FitCase& row, std::ostream* out)
{
    *out << row.name;
}

class Fit : public testing::TestWithParam<FitCase>
{
};

// The size has to be settled before the place, which depends on it. The maximized row shows this:
// 1280 x 781 is cut to 1278 x 773, which fills the laptop together with its frame, so y goes from
// -1 to 0, while x may stay at -1.
TEST_P(Fit, PutsTheWindowWithinReach)
{
    // One row has its centre, 1225, 860, on neither screen. It covers 280 * 200 = 56,000 pixels of
    // the laptop and 170 * 480 = 81,600 of the monitor, so it fits the monitor: y moves up to 1080
    // - 547 = 533, and x stays at 1000, partly past that monitor's left edge.
    const FitCase& row = GetParam();
    const Placement placement = fit(row.wanted, row.needed, row.frame, row.areas);
    EXPECT_EQ(placement.geometry, row.geometry);
    EXPECT_EQ(placement.least, row.least);
}

// With the frame, 450 x 520 takes up 452 x 547. At 1000, 500 on the laptop it moves back to 1280 -
// 452 = 828 and 800 - 547 = 253. The left edge may be passed in part, the top may not. Between
// screens the larger overlap decides: at 1100, 100 a window of 450 x 900 covers 180 * 700 =
// 126,000 pixels of the laptop and 270 * 900 = 243,000 of the monitor, so it stays as it is. At x
// 1000 it is 196,000 to 153,000, and the laptop cuts it to 773 high.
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
    QRect shown;
    // Set while the window system may still be answering the placement, when small differences are
    // forgiven.
    bool just_placed;
    bool by_user;
};

void PrintTo(const MoveCase& row, std::ostream* out)
{
    *out << row.name;
}

class Move : public testing::TestWithParam<MoveCase>
{
};

TEST_P(Move, OnlyTheFramingNudgeIsNoMove)
{
    const QRect placed(200, 200, 450, 520);
    // A place just set may come back up to largest_nudge pixels off; later the allowance is zero
    // and a single pixel counts as a move.
    const int allowance = GetParam().just_placed ? largest_nudge : 0;
    EXPECT_EQ(moved_by_user(placed, GetParam().shown, allowance), GetParam().by_user);
}

// The row at 208, 208 is 8 pixels off both ways and passes, the one at 209 does not, so
// largest_nudge has to be 8. The allowance covers the size too: 520 to 517 is forgiven, 450 to 500
// is a resize. Without the allowance, a width of 451 for 450 is already the user's doing.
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

// At whole scales logical and device pixels convert without a remainder, so no difference is
// forgiven; at 1.25 or 1.5 rounding can shift a value by a pixel.
TEST(RoundingAllowance, OnePixelAtFractionalScalesOnly)
{
    EXPECT_EQ(rounding_allowance(1.0), 0);
    EXPECT_EQ(rounding_allowance(2.0), 0);
    EXPECT_EQ(rounding_allowance(1.25), 1);
    EXPECT_EQ(rounding_allowance(1.5), 1);
}

TEST(Reachable, PlaceOnNoScreenMovesToTheDefaultPlaceWithASizeAScreenCanHold)
{
    // Lies on the laptop, so it comes back unchanged.
    EXPECT_EQ(reachable(QRect(300, 110, 450, 520), {laptop}), QRect(300, 110, 450, 520));
    // At y 5000 it is below the screen, so it takes the default place. The width is capped at 1 <<
    // 20 = 1,048,576 and not at the laptop's 1280: unlike fit(), reachable() does not trim the
    // window to a screen.
    EXPECT_EQ(reachable(QRect(-100000, 5000, 2147483000, 520), {laptop}), QRect(200, 200, 1 << 20, 520));
}

TEST(WindowStates, OnlyANormalWindowIsPlacedByTheProgram)
{
    EXPECT_FALSE(placed_by_window_system(Qt::WindowNoState));
    // Having the focus is a state flag as well, but it says nothing of where the window stands.
    EXPECT_FALSE(placed_by_window_system(Qt::WindowActive));
    EXPECT_TRUE(placed_by_window_system(Qt::WindowMaximized));
    EXPECT_TRUE(placed_by_window_system(Qt::WindowMinimized));
    // The flags can be combined, so they have to be tested as bits and not compared with single
    // values.
    EXPECT_TRUE(placed_by_window_system(Qt::WindowMinimized | Qt::WindowMaximized));
    EXPECT_TRUE(placed_by_window_system(Qt::WindowFullScreen));
}

TEST(KeptGeometry, IsTheAskedPlaceGrownToWhatTheContentNeeds)
{
    // Larger than needed both ways, so nothing changes.
    EXPECT_EQ(kept_geometry(QRect(300, 110, 900, 900), QSize(400, 480)), QRect(300, 110, 900, 900));
    // Width and height are judged apart: 450 is enough for 400 and stays, 520 grows to 700, and
    // the corner does not move.
    EXPECT_EQ(kept_geometry(QRect(300, 110, 450, 520), QSize(400, 700)), QRect(300, 110, 450, 700));
}

} // namespace
