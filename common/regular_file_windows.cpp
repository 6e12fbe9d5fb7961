#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif

#include "common/regular_file.h"

#include <utility>

#include <windows.h>

#include "common/windows_file.h"

FileReadResult ReadRegularFile(const std::string& path, std::string& bytes, std::uint64_t maxBytes)
{
    // No name names nothing, as on POSIX.
    if (path.empty())
        return FileReadResult::Missing;
    std::wstring wide;
    if (!ToWide(path, wide))
        return FileReadResult::CannotOpen;
    // Windows has no FIFOs, but names such as CON, NUL or COM1 (in any
    // folder, with any extension) are devices, and \\.\pipe\ names are
    // pipes. None of them opens as a disk file. Sharing everything lets the
    // operator replace a file while the program reads it. A folder does
    // not open without FILE_FLAG_BACKUP_SEMANTICS.
    const WindowsHandle file(CreateFileW(wide.c_str(), GENERIC_READ,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.handle == INVALID_HANDLE_VALUE) {
        // Why it failed decides between no file, a folder and a file that
        // is there but cannot be read.
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return FileReadResult::Missing;
        const DWORD attributes = GetFileAttributesW(wide.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            return FileReadResult::NotRegularFile;
        return FileReadResult::CannotOpen;
    }
    if (GetFileType(file.handle) != FILE_TYPE_DISK)
        return FileReadResult::NotRegularFile;
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(file.handle, &information))
        return FileReadResult::ReadFailed;
    if (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return FileReadResult::NotRegularFile;
    // A whole volume (\\.\C:) is a disk too, but has no file size.
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.handle, &size))
        return FileReadResult::NotRegularFile;
    if (size.QuadPart < 0 || static_cast<std::uint64_t>(size.QuadPart) > maxBytes)
        return FileReadResult::TooLarge;

    // The size is a hint only: the file may change while it is read, and
    // the limit holds for what is actually read.
    std::string data;
    data.reserve(static_cast<std::size_t>(size.QuadPart));
    char buffer[65536];
    for (;;) {
        DWORD count = 0;
        if (!ReadFile(file.handle, buffer, sizeof buffer, &count, nullptr))
            return FileReadResult::ReadFailed;
        if (count == 0)
            break;
        if (data.size() + std::uint64_t(count) > maxBytes)
            return FileReadResult::TooLarge;
        data.append(buffer, count);
    }
    bytes = std::move(data);
    return FileReadResult::Read;
}
