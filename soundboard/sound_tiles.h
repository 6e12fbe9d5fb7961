// The sound board's grid and its tiles, apart from the window: the layout
// follows from the screen size by integer arithmetic, and the tiles from the
// listed files of the sounds folder. Plain C++: tested without a display.
#pragma once

#include "common/geometry.h"
#include "common/panel_layout.h"

#include <map>
#include <string>
#include <vector>

// Four columns of eight; files beyond these get no tile.
constexpr int MAX_SOUND_TILES = 32;

struct SoundBoardLayout {
    // Where the window sits on the desktop; its width and height are W and H.
    Rect window;
    FontPixels textFont;
    int gap = 0;
    int margin = 0;
    int pitch = 0;
    int tileWidth = 0;
    int tileHeight = 0;
    // The drawn "OK" button, the bottom-left cell of a ninth row, and the
    // corner radius of it and of every tile.
    Rect okButtonRect;
    int buttonRadius = 0;
};

// screen: the rectangle, on the desktop, of the screen the scoreboard
// fills; the window opens centred on it.
SoundBoardLayout ComputeSoundBoardLayout(const Rect& screen);

// The cell of the file at index (0 to 31) of the listing: columns of eight,
// top to bottom, then left to right.
Rect SoundTileSlot(const SoundBoardLayout& layout, int index);

// The tile's label: the file name without its folder and its extension. The
// extension runs from the last dot on, unless that dot begins the name:
// "goal.final.wav" is "goal.final", ".wav" stays ".wav".
std::string SoundLabel(const std::string& path);

struct SoundTile {
    Rect rect;
    // The listed file the tile plays, extension and all.
    std::string file;
};

// Label -> tile, in byte order of the labels (unsigned, case-sensitive):
// the order of painting and of hit tests.
using SoundTiles = std::map<std::string, SoundTile>;

// Tiles for the first 32 files, in the order the listing returned them. A
// later file with a label already taken moves that tile into its own cell
// and leaves the earlier cell empty.
SoundTiles AssignSoundTiles(const SoundBoardLayout& layout, const std::vector<std::string>& files);

// The first tile, in the map's order, that contains the point; null when the
// point is in no tile.
const SoundTile* SoundTileAt(const SoundTiles& tiles, int x, int y);
