#include "common/drawing.h"

#include <wx/image.h>
#include <wx/tokenzr.h>

#include <algorithm>

void DrawTextCentred(FontDC& dc, const Rect& rect, const wxString& text)
{
    const TextExtent extent = dc.GetTextExtent(text);
    dc.DrawText(text, CentreX(rect, extent.width), CentreY(rect, extent.height));
}

void DrawTextLines(FontDC& dc, const wxString& text, int x, int y)
{
    // The line height of a font does not depend on the glyphs, so the text
    // measured as one line (newlines blanked) gives it; a text made only of
    // newlines is measured as a blank.
    wxString oneLine = text;
    oneLine.Replace("\n", " ");
    if (oneLine.empty())
        oneLine = " ";
    const int lineHeight = dc.GetTextExtent(oneLine).height;

    wxStringTokenizer pieces(text, "\n", wxTOKEN_RET_EMPTY_ALL);
    for (int k = 0; pieces.HasMoreTokens(); ++k) {
        const wxString piece = pieces.GetNextToken();
        if (!piece.empty())
            dc.DrawText(piece, x, y + k * lineHeight);
    }
}

void DrawButton(FontDC& dc, const Rect& rect, int radius, const wxString& label)
{
    const double largest = std::min(rect.width, rect.height) / 2.0;
    dc.GetDC().DrawRoundedRectangle(ToWx(rect), std::min(double(radius), largest));
    DrawTextCentred(dc, rect, label);
}

void FitBitmapToRect(wxBitmap& bitmap, const Rect& rect)
{
    if (!bitmap.IsOk() || rect.width <= 0 || rect.height <= 0)
        return;
    wxImage image = bitmap.ConvertToImage();
    image.Rescale(rect.width, rect.height, wxIMAGE_QUALITY_NORMAL);
    bitmap = wxBitmap(image);
}
