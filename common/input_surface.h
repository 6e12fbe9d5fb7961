// A plain child window that fills its frame and takes the keyboard focus.
//
// wxGTK delivers no key events to a frame without children, whatever its
// style, so each of the program's windows draws on and listens through one
// of these. It is a drawing surface, not a control: its owner binds paint,
// mouse and key events on it to its own handlers.
#pragma once

#include <wx/window.h>

class InputSurface : public wxWindow {
public:
    explicit InputSurface(wxWindow* parent);

    bool AcceptsFocus() const override { return true; }
};
