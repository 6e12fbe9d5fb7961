// The sound board: a panel over the scoreboard with one drawn tile for each
// of the first 32 files of the sounds folder; a click on a tile plays its
// file. A drawn "OK" button and any key close it; any mouse button drags it.
//
// The scoreboard window is its parent, so it closes with the scoreboard.
// The folder is listed once, when the board is built.
#pragma once

#include "common/pixel_font.h"
#include "soundboard/sound_tiles.h"

#include <wx/frame.h>

#include <string>

class PanelSurface;

class SoundBoard : public wxFrame {
public:
    // Builds the window and its tiles, one for each file of the folder,
    // without showing it, centred on the screen of the given rectangle on
    // the desktop.
    SoundBoard(wxWindow* parent, const std::string& soundsFolder, const Rect& screen);

private:
    void OnPaint(wxPaintEvent& event);
    void OnLeftUp(wxMouseEvent& event);

    // Window size and place, the grid and the button.
    const SoundBoardLayout layout;
    PixelFont textFont;
    SoundTiles tiles;
    // Draws the panel and receives its mouse and keys; any key closes the
    // panel and any mouse button drags it.
    PanelSurface* surface = nullptr;
};
