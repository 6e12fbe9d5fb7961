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

#include <windows.h>
#include <mmsystem.h>

void PlaySoundAsync(const std::string& path)
{
    // Paths are UTF-8 inside the program and UTF-16 for the system.
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.c_str(), -1, nullptr, 0);
    if (length <= 0)
        return;
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.c_str(), -1, wide.data(), length) != length)
        return;
    // SND_ASYNC returns at once; SND_NODEFAULT keeps a missing or unreadable
    // file silent instead of playing the system's default sound.
    PlaySoundW(wide.c_str(), nullptr, SND_ASYNC | SND_FILENAME | SND_NODEFAULT);
}
