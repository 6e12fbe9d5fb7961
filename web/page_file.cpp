#include "web/page_file.h"

#include "web/page_text.h"

#include <utility>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <filesystem>
#else
#include <sys/stat.h>
#endif

namespace {
#ifdef _WIN32
// File times count 100 ns steps from 1601; the identity counts nanoseconds
// from 1970, as the system clock that the settling is measured with.
std::int64_t UnixNanoseconds(LONGLONG fileTime)
{
    return (fileTime - 116444736000000000LL) * 100;
}
#endif
} // namespace

PageFile::PageFile(std::string path_, std::chrono::milliseconds settling_, Reader reader_)
    : path(std::move(path_)), settling(settling_), reader(reader_ ? std::move(reader_) : Reader(ReadPageText))
{
}

bool PageFile::Stat(const std::string& file, Identity& identity)
{
#ifdef _WIN32
    // Through a handle that may read attributes only: it opens no data
    // and, without backup semantics, no folder. The volume and the file
    // index name the file, as device and inode do; the basic information
    // has the change time beside the write time.
    std::wstring wide;
    try {
        wide = std::filesystem::u8path(file).wstring();
    } catch (const std::exception&) {
        return false;
    }
    const HANDLE handle = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO basic{};
    const bool ok = GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) &&
                    !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                    GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic);
    CloseHandle(handle);
    if (!ok)
        return false;
    identity.device = info.dwVolumeSerialNumber;
    identity.inode = std::uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    identity.size = std::uint64_t(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
    identity.modified = UnixNanoseconds(basic.LastWriteTime.QuadPart);
    identity.changed = UnixNanoseconds(basic.ChangeTime.QuadPart);
    return true;
#else
    struct stat s{};
    if (::stat(file.c_str(), &s) != 0 || !S_ISREG(s.st_mode))
        return false;
    identity.device = static_cast<std::uint64_t>(s.st_dev);
    identity.inode = static_cast<std::uint64_t>(s.st_ino);
    identity.size = static_cast<std::uint64_t>(s.st_size);
    identity.modified = std::int64_t(s.st_mtim.tv_sec) * 1000000000 + s.st_mtim.tv_nsec;
    identity.changed = std::int64_t(s.st_ctim.tv_sec) * 1000000000 + s.st_ctim.tv_nsec;
    return true;
#endif
}

bool PageFile::Read(std::string& text)
{
    Identity before;
    const bool known = Stat(path, before);
    if (known) {
        std::lock_guard<std::mutex> guard(lock);
        if (kept && keptIdentity == before) {
            text = keptText;
            return true;
        }
    }

    // Taken before the read: a change during the read leaves the copy with
    // the old identity, so the next request reads again.
    const std::int64_t readAt = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                    std::chrono::system_clock::now().time_since_epoch())
                                    .count();
    std::string fresh;
    const bool ok = reader(path, fresh);
    std::lock_guard<std::mutex> guard(lock);
    if (!ok) {
        kept = false;
        return false;
    }
    const std::int64_t lastChange = before.modified > before.changed ? before.modified : before.changed;
    const std::int64_t settlingNs = std::chrono::duration_cast<std::chrono::nanoseconds>(settling).count();
    kept = known && readAt - lastChange > settlingNs;
    keptIdentity = before;
    keptText = fresh;
    text = std::move(fresh);
    return true;
}
