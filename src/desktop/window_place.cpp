#include "window_place.h"

#include "platform.h"

#include <QElapsedTimer>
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

namespace {

// The event loop's steady clock, and one timer for the call asked for.
class SteadyClock : public PlaceClock
{
public:
    SteadyClock()
    {
        started.start();
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, [this] { due(); });
    }
    Time now() const override { return Time(started.elapsed()); }
    void call_at(std::optional<Time> when, std::function<void()> call) override
    {
        due = std::move(call);
        if (when)
            timer.start(std::max(*when - now(), Time(0)));
        else
            timer.stop();
    }

private:
    QElapsedTimer started;
    QTimer timer;
    std::function<void()> due;
};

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

Desktop this_desktop()
{
    if (on_wayland())
        return Desktop::places_windows;
    return window_manager_runs() ? Desktop::window_manager : Desktop::bare;
}

WindowPlace::WindowPlace(QWidget& window, const QRect& asked, const QSize& smallest, Desktop desktop,
                         PlaceClock* given_clock)
    : QObject(&window), window(window), smallest(smallest),
      own_clock(given_clock ? nullptr : std::make_unique<SteadyClock>()),
      clock(given_clock ? *given_clock : *own_clock), state(first_state(asked, desktop, screen_areas()))
{
    window.installEventFilter(this);
    watch_screens();
    apply(fit_now(state, seen()));
}

WindowPlace::~WindowPlace()
{
    clock.call_at(std::nullopt, {});
}

void WindowPlace::content_changed()
{
    const QSize needed = needed_size();
    if (outgrown(state, seen(), needed))
        apply(fit_now(state, seen()));
    else
        show_what_fits(least_where_shown(state, seen(), needed), needed);
}

QRect WindowPlace::kept() const
{
    return ::kept(state, seen(), window.minimumSize());
}

Seen WindowPlace::seen() const
{
    const QScreen* screen = window.screen();
    return {QRect(window.pos(), window.size()),
            frame_margins(window),
            window.windowState(),
            window.windowHandle() && window.windowHandle()->isExposed(),
            screen_areas(),
            screen ? screen->availableGeometry() : QRect(),
            rounding_allowance(window.devicePixelRatio())};
}

// The smallest inner size, grown to the height that the content needs at the smallest width.
QSize WindowPlace::needed_size() const
{
    const QWidget* content = content_of(window);
    const int height = content && content->layout() ? content->layout()->totalHeightForWidth(smallest.width()) : 0;
    return {smallest.width(), std::max(smallest.height(), height)};
}

// Takes the placement's next state, does what it asks, and asks the clock for
// the next time something waits.
void WindowPlace::apply(const Step& step)
{
    state = step.state;
    if (step.action == Action::place)
        place_window();
    else if (step.action == Action::place_soon) // once Qt's own handling of the event is done
        QMetaObject::invokeMethod(
            this, [this] { apply(pending_fit_runs(state, seen())); }, Qt::QueuedConnection);
    clock.call_at(next_deadline(state), [this] { apply(time_passed(state, seen(), clock.now())); });
}

void WindowPlace::place_window()
{
    const QSize needed = needed_size();
    const Placement placement = planned_fit(state, seen(), needed);
    {
        const QScopedValueRollback<bool> guard(placing, true);
        show_what_fits(placement.least, needed);
        if (state.desktop != Desktop::places_windows)
            window.move(placement.geometry.topLeft());
        window.resize(placement.geometry.size());
    }
    state = placed(state, seen(), clock.now());
}

// The window cannot be made smaller than its content needs, nor larger than
// its screen allows; a card taller than that is cut at the bottom, not at both ends.
void WindowPlace::show_what_fits(const QSize& least, const QSize& needed)
{
    window.setMinimumSize(least);
    emit content_cut(least.height() < needed.height());
}

void WindowPlace::watch_screens()
{
    const auto refit = [this] { apply(screens_changed(state)); };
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
    if (watching_window_screen || !window.windowHandle())
        return;
    watching_window_screen = true;
    connect(window.windowHandle(), &QWindow::screenChanged, this, [this] {
        if (placed_by_window_system(window.windowState()))
            return;
        const QSize needed = needed_size();
        show_what_fits(least_where_shown(state, seen(), needed), needed);
    });
}

bool WindowPlace::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != &window)
        return false;
    switch (event->type()) {
    case QEvent::Show:
        watch_window_screen();
        apply({shown(state, clock.now())});
        break;
    case QEvent::Move:
        apply(placing ? Step{moved_by_fit(state, clock.now())} : moved(state, seen(), clock.now()));
        break;
    case QEvent::Resize:
        apply({placing ? moved_by_fit(state, clock.now()) : resized(state, seen(), clock.now())});
        break;
    case QEvent::WindowStateChange:
        apply(state_changed(state, seen(), static_cast<QWindowStateChangeEvent*>(event)->oldState()));
        break;
    default:
        break;
    }
    return false;
}
