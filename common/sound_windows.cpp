// Sound through the Win32 API, which is what the toolkit's wxSound calls on
// Windows too: the same playback without the toolkit between, so this file
// can be compiled and checked on any machine with a Windows cross compiler.
//
// PlaySound plays one sound at a time for the process: a new sound cuts
// the one playing, as it did through wxSound.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif

#include "common/sound.h"

#include "common/regular_file.h"

#include <utility>

#include <windows.h>
#include <mmsystem.h>

void PlaySoundAsync(const std::string& path)
{
    // Given a name, PlaySound opens whatever is there (a device such as
    // COM1, a pipe): the file is read by a reader that only reads disk
    // files, and played from memory.
    std::string bytes;
    if (ReadRegularFile(path, bytes) != FileReadResult::Read)
        return;
    static SRWLOCK lock = SRWLOCK_INIT;
    // Never freed: a sound may still be playing from it while the program
    // ends.
    static std::string* const playing = new std::string;
    AcquireSRWLockExclusive(&lock);
    // PlaySound plays from the memory it is given until the sound ends or
    // another one replaces it, so the one playing is stopped before its
    // memory is replaced.
    PlaySoundW(nullptr, nullptr, 0);
    *playing = std::move(bytes);
    // SND_ASYNC returns at once; SND_NODEFAULT keeps a file that is no
    // sound silent instead of playing the system's default sound.
    PlaySoundW(reinterpret_cast<LPCWSTR>(playing->data()), nullptr, SND_ASYNC | SND_MEMORY | SND_NODEFAULT);
    ReleaseSRWLockExclusive(&lock);
}
