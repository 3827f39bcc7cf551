#include "window_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

namespace {

bool on_a_screen(const QRect& place, const QList<QRect>& areas)
{
    return std::any_of(areas.begin(), areas.end(), [&](const QRect& area) { return area.intersects(place); });
}

int overlap(const QRect& one, const QRect& other)
{
    const QRect common = one.intersected(other);
    return common.width() * common.height();
}

// No screen is a million pixels wide; a larger stored size is cut before any
// arithmetic, so that moving it or adding the frame cannot overflow.
QSize bounded(const QSize& size)
{
    return size.boundedTo(QSize(1 << 20, 1 << 20));
}

// The free area of the screen that the frame overlaps most; the primary's when it overlaps none.
QRect area_for(const QRect& frame, const QList<QRect>& areas)
{
    const auto most = std::max_element(areas.begin(), areas.end(), [&](const QRect& one, const QRect& other) {
        return overlap(one, frame) < overlap(other, frame);
    });
    return overlap(*most, frame) > 0 ? *most : areas.front();
}

// The free areas that can hold a window: a screen without a size (Qt's
// placeholder while it reconnects to a Wayland compositor that restarted) holds none.
QList<QRect> with_a_size(const QList<QRect>& areas)
{
    QList<QRect> sized;
    std::copy_if(areas.begin(), areas.end(), std::back_inserter(sized),
                 [](const QRect& area) { return !area.isEmpty(); });
    return sized;
}

} // namespace

QRect framed(const QRect& geometry, const QMargins& frame)
{
    return {geometry.topLeft(), geometry.size().grownBy(frame)};
}

QRect reachable(const QRect& wanted, const QList<QRect>& areas)
{
    return on_a_screen(wanted, areas) ? wanted : QRect(default_place, bounded(wanted.size()));
}

Placement fit(const QRect& wanted, const QSize& needed, const QMargins& frame, const QList<QRect>& all_areas)
{
    const QList<QRect> areas = with_a_size(all_areas);
    if (areas.isEmpty())
        return {wanted, needed};
    const QRect start = reachable(QRect(wanted.topLeft(), bounded(wanted.size())), areas);
    const QRect area = area_for(framed(start, frame), areas);
    const QSize room = area.size().shrunkBy(frame);
    const QSize least = needed.boundedTo(room);
    const QSize inner = start.size().expandedTo(least).boundedTo(room);
    const QSize outer = inner.grownBy(frame);

    int x = std::min(start.x(), area.right() + 1 - outer.width());
    if (x + outer.width() <= area.left()) // wholly left of the area, not partly
        x = area.left();
    const int y = std::max(std::min(start.y(), area.bottom() + 1 - outer.height()), area.top());
    return {QRect(QPoint(x, y), inner), least};
}

int rounding_allowance(qreal device_pixel_ratio)
{
    return device_pixel_ratio == std::floor(device_pixel_ratio) ? 0 : 1;
}

bool moved_by_user(const QRect& placed, const QRect& shown, int allowance)
{
    const auto near = [allowance](int one, int other) { return std::abs(one - other) <= allowance; };
    return !(near(placed.left(), shown.left()) && near(placed.top(), shown.top()) && near(placed.right(), shown.right())
             && near(placed.bottom(), shown.bottom()));
}

bool covers_an_area(const QRect& frame, const QList<QRect>& areas)
{
    return std::any_of(areas.begin(), areas.end(), [&](const QRect& area) { return frame.contains(area); });
}

bool placed_by_window_system(Qt::WindowStates state)
{
    return state & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen);
}

QRect kept_geometry(const QRect& asked, const QSize& least)
{
    return {asked.topLeft(), asked.size().expandedTo(least)};
}
