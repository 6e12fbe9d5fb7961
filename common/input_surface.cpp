#include "common/input_surface.h"

InputSurface::InputSurface(wxWindow* parent)
    : wxWindow(parent, wxID_ANY, wxPoint(0, 0), parent->GetClientSize(),
               wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE | wxBORDER_NONE)
{
    // Every paint covers the whole surface, so erasing first would only
    // make it flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
}
