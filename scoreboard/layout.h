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
    // The widest character a score is written with, and the score font's
    // line height and descent: where any score's text can reach.
    TextExtent scoreCharacter;
};

// The characters of a score's text: its widest one is measured for the
// layout.
constexpr const char* SCORE_CHARACTERS = "0123456789-";

// The most characters of minutes that the layout keeps clear of the
// controls: "100:00" and "-05:00" are as wide as any time a match sets.
// Longer minutes are still drawn in full, out from the colon.
constexpr int CLOCK_MINUTE_CHARACTERS = 3;

// The clock's texts as measured in the clock font, for where they reach
// (0: not measured, and then the clock is placed by "00:00" alone).
struct ClockTextWidths {
    int colon = 0;
    // The widest minutes of up to CLOCK_MINUTE_CHARACTERS characters, and
    // the widest seconds with the colon before them (":59").
    int minutes = 0;
    int seconds = 0;
};

// Wider than 16:10 (strictly): 16:9 is widescreen, 1680 x 1050 is not.
bool IsWidescreen(int width, int height);

FontSizes ComputeFontSizes(int width, int height);

// score888: "888" measured in the score font; clock0000: "00:00" measured
// in the clock font; widestScoreCharacter: the width of the widest of
// SCORE_CHARACTERS in the score font (0: not measured, and then a score's
// repaint reaches across the screen). The clock stands centred under the
// scores, unless the reach of its widest texts (ClockTextReach) would meet
// a control there: then it moves sideways just far enough to clear it.
Layout ComputeLayout(int width, int height, bool showTime, const TextExtent& score888,
                     const TextExtent& clock0000, int widestScoreCharacter = 0,
                     const ClockTextWidths& clockTexts = {});

// Where the clock's colon starts: centred in the clock's rectangle. The
// minutes end there, the seconds start there.
int ClockColonX(const Rect& clockRect, int colonWidth);

// Where the clock's texts with up to CLOCK_MINUTE_CHARACTERS characters of
// minutes lie: from the top of their line down to their baseline, from the
// start of the widest minutes to the end of the widest seconds. clock0000
// gives the line's height and descent.
Rect ClockTextReach(const Rect& clockRect, const TextExtent& clock0000, const ClockTextWidths& texts);

// Where the board says that the game file is behind: above Reset and Quit,
// in the row of the Rename buttons, where nothing else is drawn.
Rect FileNoteRect(const Rect& resetButton, const Rect& quitButton, const Rect& renameButton);

// The part two rectangles share (empty when they do not meet).
Rect Intersection(const Rect& a, const Rect& b);

// The line box in which a score's text of this extent is drawn: centred in
// its half, and raised by its descent above the half's top. The digits' ink
// starts well above the half (the font's ascent carries it up to the top of
// the screen) and ends at the baseline near the half's bottom.
Rect ScoreTextBox(const Rect& half, const TextExtent& text);

// Everywhere a score's text of that many characters can reach in its half:
// its line box at the widest the characters can make it, with a margin for
// the rounding of each character's position and the smoothing of its edges.
// Texts that are wider than the half reach into the other one.
Rect ScoreTextReach(const Rect& half, const TextExtent& widestCharacter, int characters);

// The width a team name, and the box behind it, is drawn at in its half of
// the screen: a name that the half holds keeps its own width (and look); a
// wider one is condensed to the half less a small margin at each side.
int TeamNameWidth(int measuredWidth, int halfWidth);
