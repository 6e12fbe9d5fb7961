// Sound through the toolkit's own sound class, where it can play (Windows).
#include "common/sound.h"

#include <wx/sound.h>

void PlaySoundAsync(const std::string& path)
{
    // The object may go at once: an asynchronous sound plays on.
    wxSound sound;
    if (sound.Create(wxString::FromUTF8(path)))
        sound.Play(wxSOUND_ASYNC);
}
