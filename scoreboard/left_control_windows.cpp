#include "scoreboard/left_control.h"

#include <windows.h>

namespace {
// WXK_CONTROL, the key code of either Control key on every port.
constexpr int CONTROL = 308;
// Bit 24 of a key message's flags: the extended-key flag, set for the right
// Control key (seen under Wine).
constexpr unsigned EXTENDED_KEY = 1u << 24;
} // namespace

bool IsLeftControlEvent(int keyCode, unsigned, unsigned rawFlags)
{
    return keyCode == CONTROL && (rawFlags & EXTENDED_KEY) == 0;
}

SystemKeyState QueryLeftControl()
{
    return (GetAsyncKeyState(VK_LCONTROL) & 0x8000) != 0 ? SystemKeyState::Down : SystemKeyState::Up;
}
