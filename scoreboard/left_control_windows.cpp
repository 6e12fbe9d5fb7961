#include "scoreboard/left_control.h"

#include <windows.h>

// Windows keeps the state of each Control key itself; the events need not
// be followed.
void LeftControlKey::KeyDown(unsigned) {}
void LeftControlKey::KeyUp(unsigned) {}
void LeftControlKey::FocusLost() {}

bool LeftControlKey::IsDown() const
{
    return (GetAsyncKeyState(VK_LCONTROL) & 0x8000) != 0;
}
