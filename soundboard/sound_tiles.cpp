/*
 * Turns a screen rectangle into the board's grid, and a file listing into labelled tiles that can
 * be found again by a point. The layout has to be computed first, since each cell derives from its
 * margin, pitch and tile size. Cells and button are in the window's own coordinates; only the
 * window rectangle is on the desktop.
 */
#include "soundboard/sound_tiles.h"

#include <algorithm>
#include <cstddef>

SoundBoardLayout ComputeSoundBoardLayout(const Rect& screen)
{
    SoundBoardLayout l;
    l.window = PanelRect(screen);
    const int W = l.window.width;
    const int H = l.window.height;

    l.textFont = FontForHeightPercent(4, H);
    l.gap = (2 * W) / 100;
    l.margin = l.gap / 2;
    // Nine rows: eight of tiles and the button's.
    l.pitch = H / 9;
    // Columns repeat every three pitches and rows every pitch, each leaving one gap free: in a
    // 1280 x 720 window the pitch is 80 and the gap 25, so a tile is 215 x 55.
    l.tileWidth = 3 * l.pitch - l.gap;
    l.tileHeight = l.pitch - l.gap;
    l.okButtonRect = Rect{l.margin, H - l.margin - l.tileHeight, l.tileWidth, l.tileHeight};
    l.buttonRadius = (2 * l.okButtonRect.height) / 3;
    return l;
}

Rect SoundTileSlot(const SoundBoardLayout& l, int index)
{
    const int column = index / 8;
    const int row = index % 8;
    return Rect{l.margin + column * 3 * l.pitch, l.margin + row * l.pitch, l.tileWidth, l.tileHeight};
}

std::string SoundLabel(const std::string& path)
{
#ifdef _WIN32
    const std::size_t slash = path.find_last_of("/\\");
#else
    const std::size_t slash = path.find_last_of('/');
#endif
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    // A leading dot marks a hidden file's name, not an extension.
    if (dot == std::string::npos || dot == 0)
        return name;
    return name.substr(0, dot);
}

SoundTiles AssignSoundTiles(const SoundBoardLayout& layout, const std::vector<std::string>& files)
{
    SoundTiles tiles;
    const int count = static_cast<int>(std::min<std::size_t>(files.size(), MAX_SOUND_TILES));
    for (int i = 0; i < count; ++i) {
        const std::string& file = files[static_cast<std::size_t>(i)];
        // Assignment through operator[] replaces the entry of a repeated label while i still
        // advances, so the map can end up smaller than count.
        tiles[SoundLabel(file)] = SoundTile{SoundTileSlot(layout, i), file};
    }
    return tiles;
}

const SoundTile* SoundTileAt(const SoundTiles& tiles, int x, int y)
{
    for (const auto& entry : tiles)
        if (entry.second.rect.Contains(x, y))
            return &entry.second;
    return nullptr;
}
