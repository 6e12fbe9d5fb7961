// Environment variables in the values of the settings file, so that one
// file can serve several machines or keep a secret such as the web control
// PIN out of it: "siren=$SOUNDS/horn.wav", "controlpin=${TALLION_PIN}".
// Plain C++: no toolkit types.
//
// The expansion is common to all platforms; one file per platform looks a
// variable up: environment_posix.cpp, environment_windows.cpp.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The UTF-8 text with every variable written $NAME, ${NAME} or $(NAME), and
// on Windows also %NAME%, replaced by its value. A name is the longest run
// of ASCII letters, digits and '_' that follows. A variable that is not set
// is left as written, brackets included; one that is set but empty leaves
// nothing. A backslash before '$' or '%' makes that character plain text
// and is dropped; any other backslash stays. A '$' followed by no name
// stays. A value is not expanded again, and one that is not UTF-8 leaves
// nothing. Text that is not UTF-8 gives an empty string.
//
// A '(' or '{' without its closing bracket right after the name still has
// its variable replaced; what follows is kept. Nothing is printed about it,
// since the text may be a secret: *unclosedBracket, when given, tells the
// caller, who can say which setting it was. The same holds for a '%'
// without its partner, but that is not reported: a lone '%' is common in
// Windows values ("100%").
std::string ExpandEnvironment(std::string_view text, bool* unclosedBracket = nullptr);

// The value of the named variable in UTF-8, or nothing when it is not set.
// On Windows, a value that cannot be turned into UTF-8 comes back empty.
std::optional<std::string> EnvironmentValue(const std::string& name);
