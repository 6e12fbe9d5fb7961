// The settings file: read once at start-up, never written.
#include "scoreboard/state/settings.h"

#include "common/regular_file.h"
#include "scoreboard/state/control_pin.h"
#include "scoreboard/state/settings_file.h"

#include <wx/convauto.h>
#include <wx/confbase.h>
#include <wx/string.h>

#include <cstdio>

namespace {

// Whether every character is a Unicode scalar value. The UTF-32 decoder
// passes any 32-bit unit through where wchar_t has 32 bits, and UTF-8
// cannot encode what is left: the toolkit asserts, or lets a surrogate
// through as bytes that are no UTF-8.
bool AllCharacters(const wxString& text)
{
    for (const wxUniChar c : text) {
        const wxUint32 value = c.GetValue();
        if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return false;
    }
    return true;
}

// The text of the file's bytes in UTF-8: a byte-order mark tells UTF-8,
// UTF-16 or UTF-32; without one the text is taken as UTF-8, or as Latin-1
// when it is not valid UTF-8. Undecodable text (odd-length UTF-16, code
// units that are no characters) gives nothing.
std::string Decode(const std::string& bytes)
{
    if (bytes.empty())
        return std::string();
    const wxString text(bytes.data(), wxConvAuto(), bytes.size());
    if (!AllCharacters(text))
        return std::string();
    return text.utf8_string();
}

} // namespace

Settings ReadSettings(const std::string& path)
{
    Settings result;
    // Only a regular file is read, and without waiting: a FIFO under the
    // name would hold the start-up until someone writes to it. A file that
    // is there but cannot be read (no permission, too large to be settings)
    // gives the defaults, like one that cannot be parsed.
    std::string bytes;
    const FileReadResult read = ReadRegularFile(path, bytes);
    if (read == FileReadResult::Missing || read == FileReadResult::NotRegularFile)
        return result;

    const SettingsText settings = SettingsText::Parse(Decode(bytes));
    // Environment variables are expanded in found values and defaults alike.
    auto value = [&settings](const char* key, const char* defaultValue) {
        std::string found;
        if (!settings.Read(key, found))
            found = defaultValue;
        return wxExpandEnvVars(wxString::FromUTF8(found)).utf8_string();
    };

    result.sirenFile = value("siren", "");
    result.transparencyEnabled = value("transparency", "") == "on";
    result.webPort = value("webport", "8000");
    std::string pin;
    if (settings.Read("controlpin", pin))
        result.controlPin = wxExpandEnvVars(wxString::FromUTF8(pin)).utf8_string();
    // Never the value itself: whoever reads the output need not learn it.
    if (ControlPinOf(result.controlPin) == ControlPin::Invalid)
        std::fprintf(stderr, "tallion.ini: controlpin is not 4 to 12 digits, so the web control is locked: "
                             "no phone can change the score.\n");
    result.showTime = value("showtime", "true") == "true";
    result.recoveryEnabled = value("recovery", "") == "on";
    result.scoreColour = ParseColour(value("Colours/score", ""));
    result.timeColour = ParseColour(value("Colours/time", ""));
    result.teamAColour = ParseColour(value("Colours/teamA", ""));
    result.teamABackground = ParseColour(value("Colours/teamABackground", ""));
    result.teamBColour = ParseColour(value("Colours/teamB", ""));
    result.teamBBackground = ParseColour(value("Colours/teamBBackground", ""));
    return result;
}
