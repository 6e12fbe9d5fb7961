#include "web/page_file.h"

#include "web/page_text.h"

#include <utility>

#ifndef _WIN32
#include <sys/stat.h>
#endif

PageFile::PageFile(std::string path_, std::chrono::milliseconds settling_)
    : path(std::move(path_)), settling(settling_)
{
}

bool PageFile::Stat(const std::string& file, Identity& identity)
{
#ifdef _WIN32
    // No change time to rely on: every read goes to the disk.
    (void)file;
    (void)identity;
    return false;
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
    const bool ok = ReadPageText(path, fresh);
    std::lock_guard<std::mutex> guard(lock);
    ++diskReads;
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

std::uint64_t PageFile::DiskReads() const
{
    std::lock_guard<std::mutex> guard(lock);
    return diskReads;
}
