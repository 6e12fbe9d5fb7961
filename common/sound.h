// Plays a sound file asynchronously and forgets it: the click of every key,
// the siren and the sound board's tiles. Several sounds may play at once.
//
// A missing or unreadable file, or a machine without an audio device, means
// silence: never a dialog, never a wait on the calling thread. Only a
// regular file is played (see common/regular_file.h): a FIFO or a device
// under the name is silence too, and never holds up the sounds after it or
// the program's end. Audio is set up on first use, not at start-up.
#pragma once

#include <string>

void PlaySoundAsync(const std::string& path);
