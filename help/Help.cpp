#include "help/Help.h"

#include "app/globals.h"
#include "common/drawing.h"
#include "common/panel_surface.h"
#include "common/picture_file.h"
#include "scoreboard/Frame1.h"

#include <wx/dcclient.h>
#include <wx/settings.h>

namespace {
const wxColour OUTLINE(40, 80, 255);
const wxColour BUTTON_FILL(5, 5, 30);
// Read from the working directory of the moment, like the web pages.
const char* const LOGO_FILE = "Norvane logo.jpg";
} // namespace

Help::Help()
    : layout(ComputeHelpLayout(wxSystemSettings::GetMetric(wxSYS_SCREEN_X),
                               wxSystemSettings::GetMetric(wxSYS_SCREEN_Y)))
{
    CreatePanelFrame(*this, nullptr, "Help", ToWx(layout.window));

    textFont = PixelFont(layout.textFont.width, layout.textFont.height);
    headingFont = PixelFont(layout.headingFont.width, layout.headingFont.height);
    SetFont(textFont.GetFont());

    LoadLogo();

    surface = new PanelSurface(this);
    surface->Bind(wxEVT_PAINT, &Help::OnPaint, this);
    surface->Bind(wxEVT_LEFT_UP, &Help::OnLeftUp, this);
}

void Help::LoadLogo()
{
    logo = LoadPictureFile(LOGO_FILE);
    if (!logo.IsOk())
        return;
    const PixelDimensions size = LogoSize(layout, logo.GetWidth(), logo.GetHeight());
    if (size.width <= 0 || size.height <= 0) {
        // Scaled to nothing: nothing to draw.
        logo = wxBitmap();
        return;
    }
    FitBitmapToRect(logo, Rect{LOGO_X, LOGO_Y, size.width, size.height});
}

void Help::OnPaint(wxPaintEvent&)
{
    wxPaintDC paintDC(surface);
    BeginPanelPaint(paintDC);
    FontDC dc(paintDC);
    const int W = layout.window.width;
    const int H = layout.window.height;

    paintDC.SetBrush(*wxTRANSPARENT_BRUSH);
    paintDC.SetPen(wxPen(OUTLINE, 3));
    paintDC.DrawRectangle(0, 0, W - 2, H - 2);

    if (logo.IsOk())
        paintDC.DrawBitmap(logo, LOGO_X, LOGO_Y, true);

    paintDC.SetTextForeground(*wxWHITE);
    dc.SetFont(headingFont);
    const TextExtent heading = dc.GetTextExtent("Tallion");
    dc.DrawText("Tallion", surface->GetClientSize().x / 2 - heading.width / 2, 0);
    const int top = heading.height;

    dc.SetFont(textFont);
    const HelpColumns columns = BuildHelpColumns();
    const wxString left = wxString::FromUTF8(columns.left);
    const wxSize leftExtent = dc.GetMultiLineTextExtent(left);
    DrawTextLines(dc, left, layout.leftX, top);
    DrawTextLines(dc, wxString::FromUTF8(columns.right), RightColumnX(layout, leftExtent.x), top);

    // The scoreboard may already be gone while this window stays open.
    if (const Frame1* frame = mainFrame.load()) {
        const ScoreboardState& scoreboard = *frame;
        const wxString webLine = wxString::FromUTF8(WebControlLine(scoreboard.webAddress, ControlPinOf(scoreboard.controlPin)));
        const int webY = top + leftExtent.y;
        dc.DrawText(webLine, layout.leftX, webY);
        const std::string others = OtherAddressesLine(scoreboard.localAddresses);
        if (!others.empty())
            dc.DrawText(wxString::FromUTF8(others), layout.leftX, webY + dc.GetTextExtent(webLine).height);
    }

    const wxString credit = wxString::FromUTF8(CreditText());
    DrawTextLines(dc, credit, layout.leftX, CreditY(layout, dc.GetMultiLineTextExtent(credit).y));

    paintDC.SetBrush(wxBrush(BUTTON_FILL));
    paintDC.SetPen(wxPen(OUTLINE, 2));
    DrawButton(dc, layout.okButtonRect, layout.buttonRadius, "OK");
}

void Help::OnLeftUp(wxMouseEvent& event)
{
    // Only where the button comes up counts.
    if (layout.okButtonRect.Contains(event.GetX(), event.GetY()))
        Close();
    event.Skip();
}
