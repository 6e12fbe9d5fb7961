// Draws the whole scoreboard scene into any device context: the window's
// paint buffer, or a bitmap in tests and benchmarks.
#pragma once

#include "common/pixel_font.h"
#include "scoreboard/layout.h"
#include "scoreboard/board_state.h"

#include <wx/bitmap.h>
#include <wx/dc.h>

#include <array>
#include <functional>

struct SceneFonts {
    const PixelFont& button;
    const PixelFont& teamName;
    const PixelFont& score;
    const PixelFont& clock;
};

// The four fonts of the scene, sized for a screen, for drawing the scene off
// the window (tests, benchmarks). Copies share their measurement caches.
struct SceneFontSet {
    SceneFontSet() = default;
    SceneFontSet(int screenWidth, int screenHeight);
    SceneFonts View() const { return {button, teamName, score, clock}; }

    PixelFont button, teamName, score, clock;
};

// The extent of a text in a font, as the device that shows it measures it.
using TextMeasure = std::function<TextExtent(const PixelFont&, const wxString&)>;

// The layout of a screen with every text it depends on measured in the
// scene's fonts: "888" and each of SCORE_CHARACTERS in the score font;
// "00:00", the colon and the widest minutes and seconds the clock shows in
// the clock font. The window and the off-screen paints measure the same
// texts through this.
Layout MeasuredLayout(int screenWidth, int screenHeight, bool showTime, const SceneFonts& fonts,
                      const TextMeasure& measure);

// Lays the state out for its screen size with its texts measured in these
// fonts on a bitmap, as the window measures them on itself.
void LayOutOffscreen(BoardState& state, const SceneFontSet& fonts);

struct SceneIcons {
    const wxBitmap& normal;
    const wxBitmap& dim;
};

// What a window keeps of its scene between paints: the eight buttons drawn
// on black, once for each look (normal and dimmed). They change only with
// the layout, the button font and the look, and drawing their rounded
// outlines and labels takes a large share of a paint; a kept copy is laid
// down in one block instead. GUI thread only.
class SceneCache {
public:
    struct Strip {
        bool valid = false;
        // What the strip was drawn for.
        const TextLayoutCache* font = nullptr;
        std::array<Rect, 8> buttons{};
        int depth = 0;
        // Where it goes and what it shows.
        Rect area;
        wxBitmap bitmap;
    };
    Strip strips[2]; // normal, dimmed
};

// Reads the state (the scores and team colours under the game lock)
// and writes back where the two team names were drawn (teamNameRectA/B), a
// name too wide for its half condensed to fit it.
// With a cache the buttons come from it, drawn there first when needed; the
// picture is the same either way.
void PaintScene(wxDC& dc, BoardState& state, const SceneFonts& fonts, const SceneIcons& icons,
                SceneCache* cache = nullptr, const std::string& fileNote = std::string());
