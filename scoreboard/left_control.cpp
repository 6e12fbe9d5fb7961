/*
 * One flag holds the state: right Control's events pass through without touching it, so releasing
 * right while left is held still reads down.
 */
#include "scoreboard/left_control.h"

void LeftControlKey::KeyDown(bool isLeftControl)
{
    if (isLeftControl)
        down = true;
}

void LeftControlKey::KeyUp(bool isLeftControl)
{
    if (isLeftControl)
        down = false;
}

void LeftControlKey::FocusLost()
{
    down = false;
}

void LeftControlKey::FocusGained(SystemKeyState system)
{
    if (system != SystemKeyState::Unknown)
        down = system == SystemKeyState::Down;
}
