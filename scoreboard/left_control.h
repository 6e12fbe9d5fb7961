// Whether the left Control key is down at this moment, to tell the two
// Control keys apart: left Control scores for A, right Control for B.
//
// Windows answers the question directly. wxGTK cannot, but its key events
// carry the raw key value that names the key, so there the window keeps the
// left key's state from its own key-down and key-up events, and forgets it
// when it loses the focus (a key released elsewhere sends no key-up here).
#pragma once

class LeftControlKey {
public:
    // Raw key values of the window's key-down and key-up events.
    void KeyDown(unsigned rawKeyCode);
    void KeyUp(unsigned rawKeyCode);
    void FocusLost();

    bool IsDown() const;

private:
    bool down = false;
};
