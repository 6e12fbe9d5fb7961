#include "soundboard/SoundBoard.h"

#include "common/drawing.h"
#include "common/panel_surface.h"
#include "common/sound.h"

#include <wx/dcclient.h>
#include <wx/dir.h>

namespace {
const wxColour OUTLINE(40, 80, 255);
const wxColour BUTTON_FILL(5, 5, 30);

// The files directly in the folder, hidden ones left out, in the order the
// system lists them.
std::vector<std::string> ListSoundFiles(const std::string& folder)
{
    std::vector<std::string> files;
    const wxString path = wxString::FromUTF8(folder);
    // No folder simply means no sounds; the toolkit would report it.
    if (!wxDir::Exists(path))
        return files;
    wxArrayString listed;
    wxDir::GetAllFiles(path, &listed, wxEmptyString, wxDIR_FILES);
    for (const wxString& file : listed)
        files.push_back(file.utf8_string());
    return files;
}
} // namespace

SoundBoard::SoundBoard(wxWindow* parent, const std::string& soundsFolder, const Rect& screen)
    : layout(ComputeSoundBoardLayout(screen))
{
    CreatePanelFrame(*this, parent, "SoundBoard", ToWx(layout.window));

    textFont = PixelFont(layout.textFont.width, layout.textFont.height);
    SetFont(textFont.GetFont());

    tiles = AssignSoundTiles(layout, ListSoundFiles(soundsFolder));

    surface = new PanelSurface(this);
    surface->Bind(wxEVT_PAINT, &SoundBoard::OnPaint, this);
    surface->Bind(wxEVT_LEFT_UP, &SoundBoard::OnLeftUp, this);
}

void SoundBoard::OnPaint(wxPaintEvent&)
{
    wxPaintDC paintDC(surface);
    BeginPanelPaint(paintDC);
    FontDC dc(paintDC);

    paintDC.SetBrush(*wxTRANSPARENT_BRUSH);
    paintDC.SetPen(wxPen(OUTLINE, 3));
    paintDC.DrawRectangle(0, 0, layout.window.width - 2, layout.window.height - 2);

    dc.SetFont(textFont);
    paintDC.SetTextForeground(*wxWHITE);
    paintDC.SetBrush(wxBrush(BUTTON_FILL));
    paintDC.SetPen(wxPen(OUTLINE, 2));
    DrawButton(dc, layout.okButtonRect, layout.buttonRadius, "OK");
    // Labels are neither clipped nor shortened: a long name runs past its
    // tile's sides.
    for (const auto& [name, tile] : tiles)
        DrawButton(dc, tile.rect, layout.buttonRadius, wxString::FromUTF8(name));
}

void SoundBoard::OnLeftUp(wxMouseEvent& event)
{
    const int x = event.GetX();
    const int y = event.GetY();
    if (layout.okButtonRect.Contains(x, y))
        Close();
    // The tile plays the file that was listed for it, extension and all.
    if (const SoundTile* tile = SoundTileAt(tiles, x, y))
        PlaySoundAsync(tile->file);
    event.Skip();
}
