// What the Windows files of the program share: a handle closed when it goes
// out of scope, and UTF-8 paths turned into the wide names Windows wants.
// Windows only; include it after <windows.h>.
#pragma once

#include <cstddef>
#include <string>

class WindowsHandle {
public:
    explicit WindowsHandle(HANDLE handle_) : handle(handle_) {}
    ~WindowsHandle()
    {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
    WindowsHandle(const WindowsHandle&) = delete;
    WindowsHandle& operator=(const WindowsHandle&) = delete;
    // Closes now, reporting whether the close succeeded: the last error of
    // a write can show only here.
    bool Close()
    {
        const bool closed = CloseHandle(handle) != 0;
        handle = INVALID_HANDLE_VALUE;
        return closed;
    }
    HANDLE handle;
};

// False for text that is not valid UTF-8: such a name is never guessed at.
inline bool ToWide(const std::string& text, std::wstring& wide)
{
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.c_str(), -1, nullptr, 0);
    if (length <= 0)
        return false;
    wide.assign(static_cast<std::size_t>(length), L'\0');
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.c_str(), -1, wide.data(), length) != length)
        return false;
    wide.resize(static_cast<std::size_t>(length - 1));
    return true;
}
