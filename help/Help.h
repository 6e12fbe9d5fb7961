// The Help window: a panel over the scoreboard that lists its keys and
// mouse controls, the address of the web control, the maker's logo and a
// credit, with a drawn "OK" button.
//
// It has no parent: it may outlive the scoreboard window, and then keeps
// the program running until it is closed too. Any key and a click on "OK"
// close it; any mouse button drags it.
#pragma once

#include "common/pixel_font.h"
#include "help/help_layout.h"

#include <wx/bitmap.h>
#include <wx/frame.h>

class InputSurface;

class Help : public wxFrame {
public:
    // Builds the window without showing it.
    Help();

private:
    void LoadLogo();

    void OnPaint(wxPaintEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnButtonDown(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnShow(wxShowEvent& event);

    // Window size and place, fonts, button and table positions.
    const HelpLayout layout;
    // Last pointer position seen, in screen coordinates.
    wxPoint lastPointer{0, 0};
    PixelFont textFont, headingFont;
    // Empty when the logo file is missing or cannot be read.
    wxBitmap logo;
    // Draws the panel and receives its mouse and keys.
    InputSurface* surface = nullptr;

    wxDECLARE_EVENT_TABLE();
};
