#include "help/Help.h"

#include "app/globals.h"
#include "common/drawing.h"
#include "common/panel_surface.h"
#include "common/picture_file.h"
#include "scoreboard/Frame1.h"

#include <wx/dcclient.h>
#include <wx/settings.h>

#include <vector>

namespace {
const wxColour OUTLINE(40, 80, 255);
const wxColour BUTTON_FILL(5, 5, 30);
// Dark on light, as every reader expects.
const wxColour QR_LIGHT(255, 255, 255);
const wxColour QR_DARK(0, 0, 0);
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

    // The scoreboard's address is fixed for the run; a server that did not
    // start (the port taken, the list refused) answers no phone.
    if (const Frame1* frame = mainFrame.load(); frame && frame->webServer)
        qrCode = MakeQrCode(WebControlUrl(frame->webAddress));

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

    // Everything drawn, for the QR code to keep clear of.
    std::vector<Rect> drawn{layout.okButtonRect};

    if (logo.IsOk()) {
        paintDC.DrawBitmap(logo, LOGO_X, LOGO_Y, true);
        drawn.push_back(Rect{LOGO_X, LOGO_Y, logo.GetWidth(), logo.GetHeight()});
    }

    paintDC.SetTextForeground(*wxWHITE);
    dc.SetFont(headingFont);
    const TextExtent heading = dc.GetTextExtent("Tallion");
    const int headingX = surface->GetClientSize().x / 2 - heading.width / 2;
    dc.DrawText("Tallion", headingX, 0);
    drawn.push_back(Rect{headingX, 0, heading.width, heading.height});
    const int top = heading.height;

    dc.SetFont(textFont);
    const HelpColumns columns = BuildHelpColumns();
    const wxString left = wxString::FromUTF8(columns.left);
    const wxString right = wxString::FromUTF8(columns.right);
    const wxSize leftExtent = dc.GetMultiLineTextExtent(left);
    const wxSize rightExtent = dc.GetMultiLineTextExtent(right);
    const int rightX = RightColumnX(layout, leftExtent.x);
    DrawTextLines(dc, left, layout.leftX, top);
    DrawTextLines(dc, right, rightX, top);
    drawn.push_back(Rect{layout.leftX, top, leftExtent.x, leftExtent.y});
    drawn.push_back(Rect{rightX, top, rightExtent.x, rightExtent.y});

    // The scoreboard may already be gone while this window stays open.
    if (const Frame1* frame = mainFrame.load()) {
        const ScoreboardState& scoreboard = *frame;
        const wxString webLine = wxString::FromUTF8(WebControlLine(scoreboard.webAddress, ControlPinOf(scoreboard.controlPin)));
        const int webY = top + leftExtent.y;
        const TextExtent webExtent = dc.GetTextExtent(webLine);
        dc.DrawText(webLine, layout.leftX, webY);
        drawn.push_back(Rect{layout.leftX, webY, webExtent.width, webExtent.height});
        const std::string others = OtherAddressesLine(scoreboard.localAddresses);
        if (!others.empty()) {
            const wxString othersLine = wxString::FromUTF8(others);
            const TextExtent othersExtent = dc.GetTextExtent(othersLine);
            dc.DrawText(othersLine, layout.leftX, webY + webExtent.height);
            drawn.push_back(Rect{layout.leftX, webY + webExtent.height, othersExtent.width, othersExtent.height});
        }
    }

    const wxString credit = wxString::FromUTF8(CreditText());
    const wxSize creditExtent = dc.GetMultiLineTextExtent(credit);
    const int creditY = CreditY(layout, creditExtent.y);
    DrawTextLines(dc, credit, layout.leftX, creditY);
    drawn.push_back(Rect{layout.leftX, creditY, creditExtent.x, creditExtent.y});

    paintDC.SetBrush(wxBrush(BUTTON_FILL));
    paintDC.SetPen(wxPen(OUTLINE, 2));
    DrawButton(dc, layout.okButtonRect, layout.buttonRadius, "OK");

    if (qrCode.size > 0)
        DrawQrCode(paintDC, PlaceQrCode(W, H, qrCode.size, drawn));
}

void Help::DrawQrCode(wxDC& dc, const QrPlacement& place)
{
    if (place.area.IsEmpty())
        return;
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(QR_LIGHT));
    dc.DrawRectangle(ToWx(place.area));
    dc.SetBrush(wxBrush(QR_DARK));
    for (int y = 0; y < qrCode.size; ++y)
        for (int x = 0; x < qrCode.size; ++x)
            if (qrCode.Dark(x, y))
                dc.DrawRectangle(ToWx(place.Module(x, y)));
}

void Help::OnLeftUp(wxMouseEvent& event)
{
    // Only where the button comes up counts.
    if (layout.okButtonRect.Contains(event.GetX(), event.GetY()))
        Close();
    event.Skip();
}
