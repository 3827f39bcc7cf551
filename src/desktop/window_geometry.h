#pragma once

#include <QList>
#include <QMargins>
#include <QRect>
#include <QSize>
#include <Qt>

// Where the window goes, decided from plain values. A window's geometry here is
// what the settings file keeps: the frame's top-left corner and the inner size.
// `areas` are the free areas of the screens (each screen less its panels and
// task bars), the primary screen's first.

inline constexpr QPoint default_place(200, 200);

// The stored place, or the default place when no screen shows any of it (a
// monitor unplugged), so that the window stays within reach.
QRect reachable(const QRect& wanted, const QList<QRect>& areas);

struct Placement
{
    QRect geometry; // frame's top-left corner, inner size
    QSize least;    // the smallest inner size the window may be given now
};

// Puts a window where it is wanted, at least as large as its content needs,
// but never larger than the free area of its screen, frame included, nor
// reaching past that area's right or bottom edge, nor with the frame's top
// above the area's top, so that the title bar can be grabbed. A window partly
// past the left edge (a screen to the left) keeps its place. A screen without
// a size counts as none, and with none the window stays as wanted.
Placement fit(const QRect& wanted, const QSize& needed, const QMargins& frame, const QList<QRect>& areas);

// How far the window system's rounding may shift a window's edges at any time:
// one pixel where the screen's pixels are not a whole number of the window's
// (125 %, 150 %), none elsewhere.
int rounding_allowance(qreal device_pixel_ratio);

// True when the window no longer stands where the program put it, farther than
// the window system's allowance, so the user moved or resized it.
bool moved_by_user(const QRect& placed, const QRect& shown, int allowance);

// True when a window's frame covers the whole free area of a screen, as a
// maximized or full-screen window's does.
bool covers_an_area(const QRect& frame, const QList<QRect>& areas);

// A maximized, minimized or full-screen window belongs to the window system:
// the program moves and resizes only a normal one.
bool placed_by_window_system(Qt::WindowStates state);

// A window's frame: its geometry (the frame's top-left corner, the inner size) with the frame's margins.
QRect framed(const QRect& geometry, const QMargins& frame);

// What the settings file keeps: the place and size asked, grown to what the
// content needs, so that a window made smaller to fit a small screen keeps its size.
QRect kept_geometry(const QRect& asked, const QSize& least);
