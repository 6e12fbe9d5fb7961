// Whether the left Control key is down, to tell the two Control keys apart:
// left Control scores for A, right Control for B.
//
// The window follows the left key itself, from its own key-down and key-up
// events, on every platform. Asking the system while handling a Control
// key-down reads the key as it is at the moment of asking, not as it was at
// the press: a quick tap, or a busy program, reads "up" (every fast tap did
// on Windows under Wine). Key events of the window tell nothing while
// another window has the focus, so the state is forgotten when the focus
// goes, and asked of the system when the focus comes back: left Control may
// be held while a dialog closes.
//
// LeftControlKey is the window-free logic. The platform's part
// (left_control_gtk.cpp, left_control_windows.cpp) says which key events
// are the left Control key and asks the system for the key's state.
#pragma once

// What the system answers when asked whether a key is down.
enum class SystemKeyState { Up, Down, Unknown };

// Whether a key-down or key-up event is one of the left Control key:
// keyCode, rawKeyCode and rawFlags are the event's GetKeyCode(),
// GetRawKeyCode() and GetRawKeyFlags().
bool IsLeftControlEvent(int keyCode, unsigned rawKeyCode, unsigned rawFlags);

// Whether the left Control key is down at this moment, as the system sees
// it; Unknown where the system cannot tell. GUI thread only.
SystemKeyState QueryLeftControl();

class LeftControlKey {
public:
    // The window's key-down and key-up events; isLeftControl as
    // IsLeftControlEvent says.
    void KeyDown(bool isLeftControl);
    void KeyUp(bool isLeftControl);
    // A key released while another window has the focus sends no key-up
    // here.
    void FocusLost();
    // The system's answer when the window gains the focus; Unknown keeps
    // what the events showed.
    void FocusGained(SystemKeyState system);

    bool IsDown() const { return down; }

private:
    bool down = false;
};
