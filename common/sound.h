// Plays a sound file asynchronously and forgets it: the click of every key,
// the siren and the sound board's tiles. Several sounds may play at once.
//
// A missing or unreadable file, or a machine without an audio device, means
// silence: never a dialog, never a wait on the calling thread. Audio is set
// up on first use, not at start-up.
#pragma once

#include <string>

void PlaySoundAsync(const std::string& path);
