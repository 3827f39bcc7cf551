#pragma once

#include "desktop/window_place.h"

#include <QEventLoop>
#include <QTimer>

#include <chrono>

// Longer than a window system takes to answer the program's placement of a
// window, and shorter than a user takes to move a window just shown.
inline constexpr std::chrono::milliseconds users_reaction = nudge_time + std::chrono::milliseconds(100);

// Runs the event loop for `time`, as a window system's events and timers need.
inline void wait_for(std::chrono::milliseconds time)
{
    QEventLoop loop;
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    loop.exec();
}
