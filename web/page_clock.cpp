#include "web/page_clock.h"

#include "scoreboard/state/clock_text.h"

#include <limits>

PageClock ReadPageClock(bool running, std::int64_t remaining, std::int64_t deadline, std::int64_t now)
{
    if (!running)
        return PageClock{FormatClock(remaining), false, remaining};
    // A time base that jumped far away must not overflow the difference.
    constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t least = std::numeric_limits<std::int64_t>::min();
    std::int64_t left;
    if (now < 0 && deadline > most + now)
        left = most;
    else if (now > 0 && deadline < least + now)
        left = least;
    else
        left = deadline - now;
    if (left < 1000)
        return PageClock{FormatClock(0), false, 0};
    return PageClock{FormatClock(left), true, left};
}
