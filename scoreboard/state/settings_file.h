// The INI-style text of the settings file: "key=value" lines, groups opened
// by "[name]" lines, comments starting with ";" or "#". It follows the rules
// of wxWidgets' wxFileConfig reader (escapes, quotes, case-insensitive
// names, the last duplicate winning) without its faults: that reader
// asserts on a line such as "=x" or a repeated group header, and its stream
// form garbles text that is not single-byte. Plain C++, UTF-8 in and out.
#pragma once

#include <map>
#include <string>
#include <string_view>

class SettingsText {
public:
    // Parses decoded text; line ends may be CR LF, LF or CR.
    static SettingsText Parse(std::string_view text);

    // Looks up "key" in the root group or "Group/key" in a group; names
    // compare without regard to ASCII letter case.
    bool Read(std::string_view keyPath, std::string& value) const;

private:
    // "/group/sub" (lower-cased) -> lower-cased key -> value
    std::map<std::string, std::map<std::string, std::string>> groups;
};
