#pragma once

#include "desktop/window_place.h"

#include <functional>
#include <optional>
#include <utility>

// A clock for a WindowPlace that moves only when a test moves it on.
class ManualClock : public PlaceClock
{
public:
    Time now() const override { return current; }
    void call_at(std::optional<Time> when, std::function<void()> call) override
    {
        wake = when;
        due = std::move(call);
    }

    // Lets `time` pass, making each call asked for on the way at its time.
    void advance(Time time)
    {
        const Time end = current + time;
        while (wake && *wake <= end) {
            current = *std::exchange(wake, std::nullopt);
            std::exchange(due, {})();
        }
        current = end;
    }

private:
    Time current{0};
    std::optional<Time> wake;
    std::function<void()> due;
};
