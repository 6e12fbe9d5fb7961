// The game clock's text: "%M:%S" with whole minutes that do not wrap at 60
// (at least two digits), seconds in two digits, and a leading minus sign for
// a negative time. Plain C++.
#pragma once

#include <cstdint>
#include <string>

std::string FormatClock(std::int64_t milliseconds);
