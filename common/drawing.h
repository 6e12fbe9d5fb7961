// Drawing helpers shared by the scoreboard, the Help window and the sound
// board.
#pragma once

#include "common/colour.h"
#include "common/geometry.h"
#include "common/pixel_font.h"

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/gdicmn.h>

// Draws the text centred on both axes in the rectangle, in the current font.
void DrawTextCentred(FontDC& dc, const Rect& rect, const wxString& text);

// Draws the text one piece per line: split at every newline (empty pieces
// kept, also after a final newline), piece k at (x, y + k * line height).
void DrawTextLines(FontDC& dc, const wxString& text, int x, int y);

// A drawn button: a rounded rectangle in the current brush and pen with the
// label centred in it in the current font and text colour. The corners take
// the radius, but never more than half the shorter side: Windows clips
// larger corner ellipses to the rectangle (fully rounded ends, circles for
// square buttons), while cairo would draw crossing arcs.
void DrawButton(FontDC& dc, const Rect& rect, int radius, const wxString& label);

// Replaces a bitmap that holds an image by the image rescaled to the
// rectangle's size; an empty bitmap stays as it is.
void FitBitmapToRect(wxBitmap& bitmap, const Rect& rect);

inline wxRect ToWx(const Rect& r)
{
    return wxRect(r.x, r.y, r.width, r.height);
}
inline Rect FromWx(const wxRect& r)
{
    return Rect{r.x, r.y, r.width, r.height};
}
// The toolkit colour; an unset colour becomes the invalid colour.
inline wxColour ToWx(const Colour& c)
{
    return c.isSet ? wxColour(c.red, c.green, c.blue) : wxColour();
}
