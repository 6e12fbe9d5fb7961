#include "scoreboard/left_control.h"

#include <wx/utils.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {
// The GDK key value of the left Control key (GDK_KEY_Control_L), which
// wxGTK gives as the raw key code.
constexpr unsigned CONTROL_L = 0xffe3;
} // namespace

bool IsLeftControlEvent(int, unsigned rawKeyCode, unsigned)
{
    return rawKeyCode == CONTROL_L;
}

SystemKeyState QueryLeftControl()
{
    // The X server keeps the state of every key. Under Wayland a client
    // learns nothing of the keys beyond its own events.
    const wxDisplayInfo info = wxGetDisplayInfo();
    if (info.type != wxDisplayX11 || !info.dpy)
        return SystemKeyState::Unknown;
    Display* display = static_cast<Display*>(info.dpy);
    const KeyCode code = XKeysymToKeycode(display, XK_Control_L);
    if (code == 0)
        return SystemKeyState::Unknown;
    char keys[32];
    XQueryKeymap(display, keys);
    return (keys[code / 8] >> (code % 8)) & 1 ? SystemKeyState::Down : SystemKeyState::Up;
}
