#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif

#include "scoreboard/replace_file.h"

#include <windows.h>

#include "common/windows_file.h"

namespace {

std::string Failed(const char* what, const std::string& path)
{
    return std::string(what) + " " + path + ": error " + std::to_string(GetLastError());
}

} // namespace

// Nothing is kept open: every write makes the temporary file anew and
// renames it over the file.
struct ReplacedFile::Files {};

ReplacedFile::ReplacedFile(std::string path_) : path(std::move(path_)), files(std::make_unique<Files>()) {}

ReplacedFile::~ReplacedFile()
{
    // Only one left behind by a write that failed half-way.
    std::wstring wide;
    if (ToWide(TemporaryPath(path), wide))
        DeleteFileW(wide.c_str());
}

std::string ReplacedFile::TemporaryPath(const std::string& path)
{
    return path + ".tmp";
}

std::string ReplacedFile::Replace(std::string_view bytes)
{
    const std::string temporary = TemporaryPath(path);
    std::wstring wideTemporary, widePath;
    if (!ToWide(temporary, wideTemporary) || !ToWide(path, widePath))
        return "cannot use the name " + path;
    WindowsHandle file(CreateFileW(wideTemporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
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
    lastWritten.assign(bytes);
    return std::string();
}

std::string ReplacedFile::Sync()
{
    // No temporary file is kept beside the file that a later write could
    // go over, and NTFS keeps folder entries in its own journal: the file's
    // contents are what needs flushing.
    std::wstring wide;
    if (!ToWide(path, wide))
        return "cannot use the name " + path;
    const WindowsHandle file(CreateFileW(wide.c_str(), GENERIC_WRITE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.handle == INVALID_HANDLE_VALUE)
        return Failed("cannot open", path);
    if (!FlushFileBuffers(file.handle))
        return Failed("cannot flush", path);
    return std::string();
}
