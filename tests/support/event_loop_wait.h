#pragma once

#include <QEventLoop>
#include <QTimer>

#include <chrono>

// Runs the event loop for `time`, as a window system's events and timers need.
inline void wait_for(std::chrono::milliseconds time)
{
    QEventLoop loop;
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    loop.exec();
}
