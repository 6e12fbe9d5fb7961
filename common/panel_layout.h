// The Help window and the sound board are panels over the scoreboard: two
// thirds of its screen in each direction, centred on it, with text sized
// from the panel's height like the scoreboard's own. Plain C++: no toolkit
// types.
#pragma once

#include "common/geometry.h"

// A pixel font's size: its height and its average character width.
struct FontPixels {
    int width = 0;
    int height = 0;

    bool operator==(const FontPixels& o) const { return width == o.width && height == o.height; }
};

// A font whose height is the given percentage of a window height; its
// average character width is the height divided by 2.66, truncated, as for
// every text of the program apart from the scores.
inline FontPixels FontForHeightPercent(int percent, int windowHeight)
{
    const int e = (percent * windowHeight) / 100;
    return FontPixels{static_cast<int>(e / 2.66), e};
}

// The panel's place on the desktop: (2 x screen) / 3 in each direction,
// centred on the screen's rectangle (in desktop coordinates: a second
// screen need not start at 0, 0), each half truncated on its own.
inline Rect PanelRect(const Rect& screen)
{
    const int w = (2 * screen.width) / 3;
    const int h = (2 * screen.height) / 3;
    return Rect{CentreX(screen, w), CentreY(screen, h), w, h};
}
