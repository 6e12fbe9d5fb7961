// What the operator's mouse clicks, keys and dialog entries mean, apart from
// the window that receives them. Plain C++: tested without a display.
#pragma once

#include "scoreboard/state/scoreboard_state.h"

#include <optional>
#include <string_view>

// The regions a left-button release is tested against, in the order of the
// test: the first region that contains the point decides.
enum class LeftTarget {
    TeamNameA,
    TeamNameB,
    HelpButton,
    UndoButton,
    QuitButton,
    ResetButton,
    RenameBButton,
    RenameAButton,
    ScoreAButton,
    ScoreBButton,
    Clock,
    SoundIcon,
    HalfA,
    HalfB,
    None,
};

LeftTarget LeftReleaseTarget(const ScoreboardState& state, int x, int y);

// A right-button release tests three regions each on its own: a point in
// two of them triggers both actions.
struct RightTargets {
    bool halfA = false;
    bool halfB = false;
    bool clock = false;
};

RightTargets RightReleaseTargets(const ScoreboardState& state, int x, int y);

enum class KeyAction { LowerA, LowerB, ToggleClock, RaiseBySide, ToggleHelp, None };

// Toolkit key codes: the key left of 1 arrives as 126 ("~") on Windows and
// as 96 (the grave accent), with or without Shift, on GTK.
KeyAction KeyActionFor(int keyCode);

// The time dialog: minutes before the first colon, seconds after it, each
// read as a leading integer (no digits: 0), summed in 64-bit milliseconds.
// "1:30" is 90 s, "90" is 90 min, "0:75" is 75 s, "-1:30" is -30 s.
Millis ParseTimeEntry(std::string_view text);

// The score dialogs take an empty text, or an optional sign followed by
// nothing but the digits 0 to 9; the value saturates at the 32-bit limits.
// Anything else is not a score.
std::optional<int> ParseScoreEntry(std::string_view text);
