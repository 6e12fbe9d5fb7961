#include "scoreboard/state/clock_text.h"

#include <cstdio>

std::string FormatClock(std::int64_t ms)
{
    // Whole seconds, truncated toward zero, then split as a magnitude.
    const std::int64_t seconds = ms / 1000;
    const bool negative = ms < 0;
    const std::uint64_t magnitude =
        negative ? std::uint64_t(0) - std::uint64_t(seconds) : std::uint64_t(seconds);
    char text[48];
    std::snprintf(text, sizeof text, "%s%02llu:%02llu", negative ? "-" : "",
                  static_cast<unsigned long long>(magnitude / 60),
                  static_cast<unsigned long long>(magnitude % 60));
    return text;
}
