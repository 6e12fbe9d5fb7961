// Random bytes from the operating system, for the web control's unlock
// tokens: getrandom on Linux, BCryptGenRandom on Windows.
#pragma once

#include <cstddef>

// Fills size bytes at data with random bytes from the operating system's
// cryptographic source and returns true; returns false when the source
// fails, and the bytes must then not be used (they may be left as they
// were or partly filled). Safe on any thread.
bool FillFromSystemRandom(unsigned char* data, std::size_t size);
