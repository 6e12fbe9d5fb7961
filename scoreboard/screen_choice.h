// Which screen the scoreboard fills: the settings' screen key against the
// screens the system has. Plain C++: tested without a display.
#pragma once

#include "common/geometry.h"

#include <string>
#include <vector>

// A screen as the toolkit lists it: its rectangle on the desktop, and
// whether the system calls it the primary one.
struct ListedScreen {
    Rect rect;
    bool primary = false;
};

// The screens' rectangles in the order of their numbers: the primary is
// screen 1, and the others follow in the order the toolkit lists them. With
// no screen marked primary, the first one listed counts as the primary.
std::vector<Rect> NumberedScreens(const std::vector<ListedScreen>& listed);

struct ScreenChoice {
    // The chosen screen's rectangle on the desktop; empty when the toolkit
    // lists no screen at all.
    Rect rect;
    // One line for standard error, without its line end, when the value
    // names no screen there is; empty otherwise.
    std::string warning;
};

// The screen that the value of screen=N names: N is a whole number, 1 or
// more, written in decimal digits alone. Any other value, and a number
// beyond the screens there are, gives the primary and a warning.
ScreenChoice ChooseScreen(const std::string& value, const std::vector<ListedScreen>& listed);
