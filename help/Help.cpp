#include "help/Help.h"

#include "app/globals.h"
#include "common/drawing.h"
#include "common/panel_surface.h"
#include "common/picture_file.h"
#include "scoreboard/Frame1.h"

#include <wx/dcclient.h>
#include <wx/settings.h>

#include <string>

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

    HelpContent content;
    if (logo.IsOk())
        content.logo = PixelDimensions{logo.GetWidth(), logo.GetHeight()};
    // The scoreboard may already be gone while this window stays open.
    if (const Frame1* frame = mainFrame.load()) {
        const ScoreboardState& scoreboard = *frame;
        content.scoreboard = true;
        content.webLine = WebControlLine(scoreboard.webAddress, ControlPinOf(scoreboard.controlPin));
        content.otherAddresses = OtherAddressesLine(scoreboard.localAddresses);
        content.recoveryLine = scoreboard.recoveryEnabled && !scoreboard.gameListener ? RecoveryOffLine()
                                                                                      : frame->GameFileLine();
    }
    content.qrModules = qrCode.size;

    const auto fontOf = [this](HelpFont font) -> const PixelFont& {
        return font == HelpFont::Heading ? headingFont : textFont;
    };
    const HelpScene scene = LayOutHelp(layout, content, [&dc, &fontOf](HelpFont font, const std::string& text) {
        dc.SetFont(fontOf(font));
        const wxString s = wxString::FromUTF8(text);
        if (text.find('\n') == std::string::npos) {
            const TextExtent e = dc.GetTextExtent(s);
            return PixelDimensions{e.width, e.height};
        }
        const wxSize e = dc.GetMultiLineTextExtent(s);
        return PixelDimensions{e.x, e.y};
    });

    if (!scene.logo.IsEmpty())
        paintDC.DrawBitmap(logo, scene.logo.x, scene.logo.y, true);

    paintDC.SetTextForeground(*wxWHITE);
    for (const HelpText& text : scene.texts) {
        dc.SetFont(fontOf(text.font));
        DrawTextLines(dc, wxString::FromUTF8(text.text), text.area.x, text.area.y);
    }

    dc.SetFont(textFont);
    paintDC.SetBrush(wxBrush(BUTTON_FILL));
    paintDC.SetPen(wxPen(OUTLINE, 2));
    DrawButton(dc, layout.okButtonRect, layout.buttonRadius, "OK");

    DrawQrCode(paintDC, scene.qrCode);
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
