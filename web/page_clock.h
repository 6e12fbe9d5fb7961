// The game clock as the web control's pages and its game state show it.
// Plain C++, tested without a display.
#pragma once

#include <cstdint>
#include <string>

struct PageClock {
    // As the screen shows it: "22:00", "01:15", "-00:30", "100:00".
    std::string text;
    bool running = false;
    // The time the text shows, in milliseconds.
    std::int64_t remainingMs = 0;
};

// The clock at `now` (on the clock's own time base), from the state's
// clock fields. A stopped clock shows what it holds. A running one counts
// toward its deadline by the time of the request rather than by the last
// tick, so a page is never a tick behind the screen; once less than a
// whole second is left it is over, at 00:00, as the next tick makes it.
PageClock ReadPageClock(bool running, std::int64_t remaining, std::int64_t deadline, std::int64_t now);
