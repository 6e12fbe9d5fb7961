// The scoreboard's screen layout: font pixel sizes and every rectangle,
// computed once from the screen size by integer percentages. Plain C++: the
// two text extents that the layout depends on are measured by the caller.
#pragma once

#include "common/geometry.h"

struct PixelSize {
    int width = 0; // average character width
    int height = 0;
};

struct FontSizes {
    PixelSize score;
    PixelSize button;
    PixelSize teamName;
    PixelSize clock;
};

struct Layout {
    bool widescreen = false;
    Rect screenRect;
    Rect controlStripRect;
    Rect scoreRectA, scoreRectB;
    Rect scoreAButtonRect, scoreBButtonRect, renameAButtonRect, renameBButtonRect;
    Rect quitButtonRect, resetButtonRect;
    Rect soundIconRect;
    Rect helpButtonRect, undoButtonRect;
    Rect clockRect; // all zero when the clock is hidden
};

// Wider than 16:10 (strictly): 16:9 is widescreen, 1680 x 1050 is not.
bool IsWidescreen(int width, int height);

FontSizes ComputeFontSizes(int width, int height);

// score888: "888" measured in the score font; clock0000: "00:00" measured
// in the clock font.
Layout ComputeLayout(int width, int height, bool showTime, const TextExtent& score888,
                     const TextExtent& clock0000);
