#include "scoreboard/left_control.h"

namespace {
// The GDK key value of the left Control key (GDK_KEY_Control_L).
constexpr unsigned CONTROL_L = 0xffe3;
} // namespace

void LeftControlKey::KeyDown(unsigned rawKeyCode)
{
    if (rawKeyCode == CONTROL_L)
        down = true;
}

void LeftControlKey::KeyUp(unsigned rawKeyCode)
{
    if (rawKeyCode == CONTROL_L)
        down = false;
}

void LeftControlKey::FocusLost()
{
    down = false;
}

bool LeftControlKey::IsDown() const
{
    return down;
}
