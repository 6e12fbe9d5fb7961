#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif

#include "scoreboard/replace_file.h"

#include <windows.h>

namespace {

class Handle {
public:
    explicit Handle(HANDLE handle_) : handle(handle_) {}
    ~Handle()
    {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    // Closes now, reporting whether the close succeeded.
    bool Close()
    {
        const bool closed = CloseHandle(handle) != 0;
        handle = INVALID_HANDLE_VALUE;
        return closed;
    }
    HANDLE handle;
};

bool ToWide(const std::string& text, std::wstring& wide)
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

std::string Failed(const char* what, const std::string& path)
{
    return std::string(what) + " " + path + ": error " + std::to_string(GetLastError());
}

} // namespace

std::string ReplacementPath(const std::string& path)
{
    return path + ".tmp";
}

std::string ReplaceFileContents(const std::string& path, std::string_view bytes)
{
    const std::string temporary = ReplacementPath(path);
    std::wstring wideTemporary, widePath;
    if (!ToWide(temporary, wideTemporary) || !ToWide(path, widePath))
        return "cannot use the name " + path;
    Handle file(CreateFileW(wideTemporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr));
    if (file.handle == INVALID_HANDLE_VALUE)
        return Failed("cannot create", temporary);
    if (GetFileType(file.handle) != FILE_TYPE_DISK)
        return temporary + " is not a disk file";
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const DWORD chunk = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
        DWORD written = 0;
        if (!WriteFile(file.handle, data, chunk, &written, nullptr) || written == 0)
            return Failed("cannot write", temporary);
        data += written;
        left -= written;
    }
    if (!file.Close())
        return Failed("cannot write", temporary);
    // A rename on the same volume: readers see the old or the new file.
    if (!MoveFileExW(wideTemporary.c_str(), widePath.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        const std::string error = Failed("cannot rename over", path);
        DeleteFileW(wideTemporary.c_str());
        return error;
    }
    return std::string();
}

std::string SyncFileToDisk(const std::string& path, std::string_view)
{
    // The temporary file is renamed over the file on every write: none is
    // kept beside it that a later write could go over.
    std::wstring wide;
    if (!ToWide(path, wide))
        return "cannot use the name " + path;
    const Handle file(CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.handle == INVALID_HANDLE_VALUE)
        return Failed("cannot open", path);
    // NTFS keeps its folder entries in its own journal: the file's
    // contents are what needs flushing.
    if (!FlushFileBuffers(file.handle))
        return Failed("cannot flush", path);
    return std::string();
}

void RemoveReplacement(const std::string& path)
{
    // Only one left behind by a write that failed half-way.
    std::wstring wide;
    if (ToWide(ReplacementPath(path), wide))
        DeleteFileW(wide.c_str());
}
