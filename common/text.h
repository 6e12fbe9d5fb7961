// Number and text conversions shared by the settings file, the dialogs and
// the web pages. Plain C++: no toolkit types.
#pragma once

#include <string>
#include <string_view>

// The decimal text of an integer, with a minus sign only when negative.
std::string IntToText(int n);

// The base-10 integer at the start of a text: leading blanks skipped, an
// optional sign, then digits up to the first other character. No digits
// gives 0; values beyond 32 bits stick at the nearest limit; whatever
// follows the number is ignored.
int TextToInt(std::string_view text);
