#include "window_place.h"

#include "placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QMainWindow>
#include <QScopedValueRollback>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QWindowStateChangeEvent>

#include <algorithm>
#include <chrono>
#include <utility>

namespace {

// How long after the window system first shows the window it may still be framing it.
constexpr std::chrono::milliseconds framing_time(3000);
// How long a normal window stands still before its geometry counts as settled,
// longer than a window manager takes between resizing a window and saying why.
constexpr std::chrono::milliseconds settle_time(250);
// The frame reckoned with until the window system has drawn one: a title bar
// at least as high as the desktops' own, so that a window made as tall as its
// screen is not mistaken for a maximized one (KWin maximizes a window that
// fills its screen when it first maps it, and then refuses to resize it). A
// window still unframed when the framing time is over has no frame (no window
// manager runs), and is fitted again without one.
constexpr QMargins likely_frame(0, 64, 0, 0);

// The free areas of the screens, the primary screen's first.
QList<QRect> screen_areas()
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    QList<QRect> areas;
    if (primary)
        areas << primary->availableGeometry();
    for (const QScreen* screen : QGuiApplication::screens())
        if (screen != primary)
            areas << screen->availableGeometry();
    return areas;
}

// The widths of the frame that the window system draws around a window.
QMargins frame_margins(const QWidget& window)
{
    const QRect outer = window.frameGeometry();
    const QRect inner = window.geometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

// The widget whose layout holds the window's content: a main window's central widget.
const QWidget* content_of(const QWidget& window)
{
    const auto* main_window = qobject_cast<const QMainWindow*>(&window);
    return main_window ? main_window->centralWidget() : &window;
}

} // namespace

WindowPlace::WindowPlace(QWidget& window, const QRect& asked, const QSize& least, bool desktop_places_windows)
    : QObject(&window), window(window), least(least), asked_geometry(reachable(asked, screen_areas())),
      placed_frame(likely_frame), desktop_places_windows(desktop_places_windows)
{
    setObjectName(QStringLiteral("window_place"));
    framing_timer = new QTimer(this);
    framing_timer->setObjectName(QStringLiteral("framing_timer"));
    framing_timer->setSingleShot(true);
    framing_timer->setInterval(framing_time);
    connect(framing_timer, &QTimer::timeout, this, &WindowPlace::frame_came_or_not);
    settle_timer = new QTimer(this);
    settle_timer->setSingleShot(true);
    settle_timer->setInterval(settle_time);
    // A geometry that covers a free area and that the program did not set is
    // the window manager's, however late it reports the window maximized.
    connect(settle_timer, &QTimer::timeout, this, [this] {
        if (!placed_by_window_system(this->window.windowState()) && !being_maximized())
            settled_geometry = normal_place();
    });
    window.installEventFilter(this);
    watch_screens();
    fit_window();
}

void WindowPlace::content_changed()
{
    const QSize shown = normal_place().size();
    const QSize needed = needed_size();
    const QSize room = room_where_shown(needed);
    if (shown.expandedTo(room) == shown)
        show_what_fits(room, needed);
    else
        fit_window();
}

QRect WindowPlace::kept() const
{
    return kept_geometry(asked_given(normal_place()), window.minimumSize());
}

// The window's normal geometry, as the settings file keeps it: the frame's
// top-left corner and the inner size. A maximized, minimized or full-screen
// window stands for the normal window it was handed over as.
QRect WindowPlace::normal_place() const
{
    if (placed_by_window_system(window.windowState()))
        return placed_geometry;
    return shown();
}

// Where the window stands now, as the settings file keeps it.
QRect WindowPlace::shown() const
{
    return {window.pos(), window.size()};
}

// The least inner size, grown to the height that the content needs at the least width.
QSize WindowPlace::needed_size() const
{
    const QWidget* content = content_of(window);
    const int height = content && content->layout() ? content->layout()->totalHeightForWidth(least.width()) : 0;
    return {least.width(), std::max(least.height(), height)};
}

// The frame around the window; while the window system has yet to draw it, or
// has taken it off for full screen, the last one known.
QMargins WindowPlace::known_frame() const
{
    const QMargins frame = frame_margins(window);
    return frame.isNull() ? placed_frame : frame;
}

// The free areas the window is fitted to: every screen's, or, where the
// desktop places windows, only that of the screen the window is on (the place
// Qt reports there is not where the window is).
QList<QRect> WindowPlace::areas() const
{
    if (desktop_places_windows && window.screen())
        return {window.screen()->availableGeometry()};
    return screen_areas();
}

// A window that no longer stands where the program put it was moved or resized
// by the user.
bool WindowPlace::moved_since_placed(const QRect& shown) const
{
    return !placed_geometry.isNull()
           && moved_by_user(placed_geometry, shown, rounding_allowance(window.devicePixelRatio()));
}

// The place asked for, were the window found standing at `shown`: after a move
// of the user's, the user's place. Where the desktop places windows itself
// (Wayland) the program can neither set nor read their place: only the size is
// the user's, and the place asked stays for a desktop where it can be set.
QRect WindowPlace::asked_given(const QRect& shown) const
{
    if (!moved_since_placed(shown))
        return asked_geometry;
    return desktop_places_windows ? QRect(asked_geometry.topLeft(), shown.size()) : shown;
}

// The framing time is over. A window that the window system has yet to show
// is still to be framed (a window manager busy with a starting desktop maps
// windows late): the wait goes on. A shown window that got no frame has none,
// and is fitted again without the title bar reckoned with.
void WindowPlace::frame_came_or_not()
{
    if (!window.windowHandle() || !window.windowHandle()->isExposed()) {
        framing_timer->start();
        return;
    }
    framing = false;
    if (frame_margins(window).isNull() && placed_frame == likely_frame) {
        placed_frame = QMargins();
        fit_window();
    }
}

void WindowPlace::keep_users_place()
{
    take_users_place(normal_place());
}

// From a move of the user's on, the user's place is the one asked for.
void WindowPlace::take_users_place(const QRect& shown)
{
    if (!moved_since_placed(shown))
        return;
    asked_geometry = asked_given(shown);
    placed_geometry = shown;
}

// The window system may shift the window by a few pixels as it answers the
// program's placement or first shows it (Wine at 125 % and 150 % does, some
// 80 ms later): such a shift is where the program put the window, not a move.
void WindowPlace::take_nudge()
{
    const QRect shown = normal_place();
    if (placing || !placed_at.isValid() || placed_at.elapsed() > nudge_time.count()
        || placed_by_window_system(window.windowState()) || moved_by_user(placed_geometry, shown, largest_nudge))
        return;
    placed_geometry = shown;
}

// Fits the window to where it is asked, the user's own place first.
void WindowPlace::fit_window()
{
    keep_users_place();
    place_window();
}

// Puts a normal window where the placement asks; a maximized, minimized or full
// screen one is left to the window system and fitted once it is normal again.
void WindowPlace::place_window()
{
    fit_due = placed_by_window_system(window.windowState());
    if (fit_due)
        return;
    const QScopedValueRollback<bool> guard(placing, true);
    const QMargins frame = known_frame();
    const QSize needed = needed_size();
    const Placement placement = fit(asked_geometry, needed, frame, areas());
    show_what_fits(placement.least, needed);
    if (!desktop_places_windows)
        window.move(placement.geometry.topLeft());
    window.resize(placement.geometry.size());
    placed_geometry = settled_geometry = shown();
    placed_frame = frame;
    placed_at.start();
}

// Fits the window once the event loop has finished what is under way (a
// screen's change, a window made normal again), instead of from inside it.
// Several reasons in one pass make one fit. A window manager moves a window to
// keep it on a screen that shrank, before or after Qt reports the change: what
// the user asked for is the window as it stood still before, and nothing while
// the window system is still restoring a window made normal again.
void WindowPlace::fit_soon(Fit reason)
{
    queued_fit_takes_users_place = queued_fit_takes_users_place && reason == Fit::after_screen_change;
    if (std::exchange(fit_queued, true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            fit_queued = false;
            if (std::exchange(queued_fit_takes_users_place, true))
                take_users_place(settled_geometry);
            place_window();
        },
        Qt::QueuedConnection);
}

// The least inner size for content that needs `needed`, on the screen where the
// normal window stands now.
QSize WindowPlace::room_where_shown(const QSize& needed) const
{
    return fit(normal_place(), needed, frame_margins(window), areas()).least;
}

// The window cannot be made smaller than its content needs, nor larger than
// its screen allows; a card taller than that is cut at the bottom, not at both ends.
void WindowPlace::show_what_fits(const QSize& room, const QSize& needed)
{
    window.setMinimumSize(room);
    emit content_cut(room.height() < needed.height());
}

// A screen added, removed, resized, rescaled or with panels moved: the window
// is fitted to what the screens are now.
void WindowPlace::watch_screens()
{
    const auto refit = [this] { fit_soon(Fit::after_screen_change); };
    const auto watch = [this, refit](const QScreen* screen) {
        connect(screen, &QScreen::geometryChanged, this, refit);
        connect(screen, &QScreen::availableGeometryChanged, this, refit);
        connect(screen, &QScreen::logicalDotsPerInchChanged, this, refit);
    };
    for (const QScreen* screen : QGuiApplication::screens())
        watch(screen);
    connect(qApp, &QGuiApplication::screenAdded, this, [watch, refit](const QScreen* screen) {
        watch(screen);
        refit();
    });
    connect(qApp, &QGuiApplication::screenRemoved, this, refit);
    connect(qApp, &QGuiApplication::primaryScreenChanged, this, refit);
}

// The user dragging the window to another screen is not fitted (a fit would
// fight the drag), but the least size follows the new screen at once, so that
// a window grown for a tall screen can be made to fit a shorter one.
void WindowPlace::watch_window_screen()
{
    if (std::exchange(watching_window_screen, true) || !window.windowHandle())
        return;
    connect(window.windowHandle(), &QWindow::screenChanged, this, [this] {
        if (placed_by_window_system(window.windowState()))
            return;
        const QSize needed = needed_size();
        show_what_fits(room_where_shown(needed), needed);
    });
}

void WindowPlace::window_shown()
{
    placed_at.start();
    watch_window_screen();
    if (framing && !framing_timer->isActive())
        framing_timer->start();
}

// The normal window as it stood before the window system took it over. Some
// window managers (xfwm4; Wine) resize the window to the whole screen before
// they report it maximized: that size is theirs, and the window as it last
// stood still is the user's.
QRect WindowPlace::handed_over() const
{
    return being_maximized() ? settled_geometry : shown();
}

// A window that the window manager made cover its screen's free area is being
// maximized, or made full screen, which the window manager may say only afterwards.
bool WindowPlace::being_maximized() const
{
    return shown() != placed_geometry && covers_an_area(window.frameGeometry(), screen_areas());
}

// A window left maximized, minimized or full screen while it needed a fit gets
// it once normal again.
void WindowPlace::state_changed(Qt::WindowStates old_state)
{
    const bool was_normal = !placed_by_window_system(old_state);
    const bool is_normal = !placed_by_window_system(window.windowState());
    if (was_normal && !is_normal)
        take_users_place(handed_over()); // what the user did to the normal window before handing it over
    else if (is_normal && fit_due)
        fit_soon(Fit::after_restore); // the window system may still be restoring its geometry
}

// The frame's size is known only once the window system has framed the window,
// after it was first placed: it is fitted again then, at once, while the window
// system is still placing it (under Wine a fit queued until later lands a few
// pixels off), but not from inside a fit's own move.
bool WindowPlace::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != &window)
        return false;
    switch (event->type()) {
    case QEvent::Show:
        window_shown();
        break;
    case QEvent::Move:
        settle_timer->start();
        take_nudge();
        if (framing && !placing && frame_margins(window) != placed_frame && !being_maximized())
            fit_window();
        break;
    case QEvent::Resize:
        settle_timer->start();
        take_nudge();
        break;
    case QEvent::WindowStateChange:
        state_changed(static_cast<QWindowStateChangeEvent*>(event)->oldState());
        break;
    default:
        break;
    }
    return false;
}
