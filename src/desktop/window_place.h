#pragma once

#include "platform.h"

#include <QElapsedTimer>
#include <QMargins>
#include <QObject>
#include <QRect>
#include <QSize>

#include <chrono>

class QTimer;
class QWidget;

// Where a top-level window stands, and who put it there. Given the place asked
// for (by the settings file), it places the window at once, fits it again when
// its content needs more room, when the window system has framed it and when
// the screens change, and tells a move of the user's, which becomes the place
// asked for, from its own fits and the window system's answers to them. A
// maximized, minimized or full-screen window is left to the window system and
// fitted once it is normal again. Where the desktop places windows itself
// (Wayland), the program sets and reads only their size, and fits it to the
// screen the window is on.
class WindowPlace : public QObject
{
    Q_OBJECT

public:
    // `least` is the smallest inner size the window's content is ever given.
    WindowPlace(QWidget& window, const QRect& asked, const QSize& least, bool desktop_places_windows = on_wayland());

    // How long after the program placed or showed the window the window system
    // may still shift it by a few pixels, which is not a move of the user's.
    static constexpr std::chrono::milliseconds nudge_time{500};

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
    enum class Fit { after_screen_change, after_restore };

    QRect normal_place() const;
    QRect shown() const;
    QSize needed_size() const;
    QMargins known_frame() const;
    QList<QRect> areas() const;
    bool moved_since_placed(const QRect& shown) const;
    QRect asked_given(const QRect& shown) const;
    void frame_came_or_not();
    void keep_users_place();
    void take_users_place(const QRect& shown);
    void take_nudge();
    QRect handed_over() const;
    bool being_maximized() const;
    void fit_window();
    void place_window();
    void fit_soon(Fit reason);
    QSize room_where_shown(const QSize& needed) const;
    void show_what_fits(const QSize& room, const QSize& needed);
    void watch_screens();
    void watch_window_screen();
    void window_shown();
    void state_changed(Qt::WindowStates old_state);

    QWidget& window;
    const QSize least;
    QTimer* framing_timer = nullptr;
    QTimer* settle_timer = nullptr;
    QRect asked_geometry;              // where the user, or the settings file, last asked the window to be
    QRect placed_geometry;             // where the program last put it
    QRect settled_geometry;            // the normal window as it last stood still
    QElapsedTimer placed_at;           // since the program last placed or showed the window
    QMargins placed_frame;             // the frame it reckoned with
    const bool desktop_places_windows; // the program cannot set or read where its window is (Wayland)
    bool framing = true;               // the window system may still be framing the window first shown
    bool fit_due = false;              // a fit waits for the window to be normal again
    bool fit_queued = false;
    bool queued_fit_takes_users_place = true;
    bool placing = false; // a fit is moving the window
    bool watching_window_screen = false;
};
