#pragma once

#include "placement.h"

#include <QObject>
#include <QRect>
#include <QSize>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

// The time a WindowPlace reads, and the one call it asks to have made later:
// in the program the event loop's steady clock, in the tests one they move on.
class PlaceClock
{
public:
    virtual ~PlaceClock() = default;
    virtual Time now() const = 0;
    // Calls `due` from the event loop at `when`, in place of any call asked
    // for before; makes none when `when` is empty.
    virtual void call_at(std::optional<Time> when, std::function<void()> due) = 0;
};

// Who places this program's windows: the desktop (Wayland), the program under
// a window manager, or the program alone on an X server that runs none (no
// client owns the window manager's selection at start).
Desktop this_desktop();

// Where a top-level window stands, and who put it there: the adapter between
// the window and the placement's decisions (placement.h). It places the window
// at once, fits it again when its content needs more room, when the window
// system has framed it and when the screens change, and tells a move of the
// user's, which becomes the place asked for, from its own fits and the window
// system's answers to them. A maximized, minimized or full-screen window is
// left to the window system and fitted once it is normal again.
class WindowPlace : public QObject
{
    Q_OBJECT

public:
    // `smallest` is the smallest inner size the window's content is ever
    // given; without a clock, the event loop's own is used.
    WindowPlace(QWidget& window, const QRect& asked, const QSize& smallest, Desktop desktop = this_desktop(),
                PlaceClock* given_clock = nullptr);
    ~WindowPlace() override;

    // The content's height may have changed: the normal window grows when it no
    // longer holds it, and cannot be made smaller than it.
    void content_changed();

    // What the settings file keeps: the normal window's frame's top-left corner
    // and inner size, as the user or the settings file last asked for it,
    // grown to what the content needs.
    QRect kept() const;

signals:
    // The content is taller than the screen allows, and so cut at the bottom; or no longer.
    void content_cut(bool cut);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Seen seen() const;
    QSize needed_size() const;
    void apply(const Step& step);
    void place_window();
    void show_what_fits(const QSize& least, const QSize& needed);
    void watch_screens();
    void watch_window_screen();

    QWidget& window;
    const QSize smallest;
    std::unique_ptr<PlaceClock> own_clock;
    PlaceClock& clock;
    PlaceState state;
    bool placing = false; // a fit of the program's is moving the window
    bool watching_window_screen = false;
};
