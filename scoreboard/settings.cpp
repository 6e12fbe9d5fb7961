// The settings file: read once at start-up, never written.
#include "scoreboard/scoreboard_state.h"

#include "scoreboard/settings_file.h"

#include <wx/convauto.h>
#include <wx/confbase.h>
#include <wx/string.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// The file's text in UTF-8: a byte-order mark tells UTF-8, UTF-16 or
// UTF-32; without one the text is taken as UTF-8, or as Latin-1 when it is
// not valid UTF-8. Undecodable text (odd-length UTF-16) gives nothing.
std::string DecodeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty())
        return std::string();
    const wxString text(bytes.data(), wxConvAuto(), bytes.size());
    return text.utf8_string();
}

} // namespace

void ScoreboardState::LoadSettings(const std::string& path)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return;

    const SettingsText settings = SettingsText::Parse(DecodeFile(path));
    // Environment variables are expanded in found values and defaults alike.
    auto read = [&settings](const char* key, const char* defaultValue) {
        std::string value;
        if (!settings.Read(key, value))
            value = defaultValue;
        return wxExpandEnvVars(wxString::FromUTF8(value)).utf8_string();
    };

    sirenFile = read("siren", "");
    transparencyEnabled = read("transparency", "") == "on";
    webPort = read("webport", "8000");
    showTime = read("showtime", "true") == "true";
    scoreColour = ParseColour(read("Colours/score", ""));
    timeColour = ParseColour(read("Colours/time", ""));
    teamAColour = ParseColour(read("Colours/teamA", ""));
    teamABackground = ParseColour(read("Colours/teamABackground", ""));
    teamBColour = ParseColour(read("Colours/teamB", ""));
    teamBBackground = ParseColour(read("Colours/teamBBackground", ""));
}
