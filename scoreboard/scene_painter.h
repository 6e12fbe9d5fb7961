// Draws the whole scoreboard scene into any device context: the window's
// paint buffer, or a bitmap in tests and benchmarks.
#pragma once

#include "common/pixel_font.h"
#include "scoreboard/scoreboard_state.h"

#include <wx/bitmap.h>
#include <wx/dc.h>

struct SceneFonts {
    const PixelFont& button;
    const PixelFont& teamName;
    const PixelFont& score;
    const PixelFont& clock;
};

struct SceneIcons {
    const wxBitmap& normal;
    const wxBitmap& dim;
};

// Reads the state (the scores and team colours under the scoreboard lock)
// and writes back where the two team names were drawn (teamNameRectA/B).
void PaintScene(wxDC& dc, ScoreboardState& state, const SceneFonts& fonts, const SceneIcons& icons);
