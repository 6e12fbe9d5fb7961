#include "scoreboard/replace_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class Descriptor {
public:
    explicit Descriptor(int fd_) : fd(fd_) {}
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    // Closes now, reporting what close reports: on some file systems a
    // failed write shows only here.
    int Close()
    {
        const int result = ::close(fd);
        fd = -1;
        return result;
    }
    int fd;
};

std::string Failed(const char* what, const std::string& path)
{
    return std::string(what) + " " + path + ": " + std::strerror(errno);
}

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Opens the temporary file for writing, as it is or newly made. O_NOFOLLOW:
// a link put under its name is not written through. O_NONBLOCK: a FIFO
// there fails at once instead of waiting for a reader; whatever opened must
// be a regular file.
std::string OpenReplacement(const std::string& temporary, Descriptor& file)
{
    file.fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (file.fd < 0)
        return Failed("cannot open", temporary);
    struct stat opened{};
    if (::fstat(file.fd, &opened) != 0 || !S_ISREG(opened.st_mode))
        return temporary + " is not a regular file";
    return std::string();
}

// The whole file becomes bytes: written from its start, cut after them.
std::string WriteWhole(int fd, std::string_view bytes, const std::string& name)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return Failed("cannot write", name);
        }
        done += static_cast<std::size_t>(written);
    }
    if (::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0)
        return Failed("cannot write", name);
    return std::string();
}

// Swaps the two names in one step where the system can.
bool ExchangeNames(const std::string& a, const std::string& b)
{
#if defined(__linux__) && defined(RENAME_EXCHANGE)
    return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
#else
    (void)a;
    (void)b;
    errno = EINVAL;
    return false;
#endif
}

} // namespace

std::string ReplacementPath(const std::string& path)
{
    return path + ".tmp";
}

std::string ReplaceFileContents(const std::string& path, std::string_view bytes)
{
    const std::string temporary = ReplacementPath(path);
    {
        Descriptor file(-1);
        std::string error = OpenReplacement(temporary, file);
        if (error.empty())
            error = WriteWhole(file.fd, bytes, temporary);
        if (error.empty() && file.Close() != 0)
            error = Failed("cannot write", temporary);
        if (!error.empty())
            return error;
    }

    // A regular file under the name trades names with the temporary one.
    // Nothing there, or a link, is simply replaced; anything else (a folder
    // someone made meanwhile) is left alone.
    struct stat named{};
    if (::lstat(path.c_str(), &named) == 0) {
        if (S_ISREG(named.st_mode)) {
            if (ExchangeNames(temporary, path))
                return std::string();
            if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
                return Failed("cannot rename over", path);
        } else if (!S_ISLNK(named.st_mode)) {
            return path + " is not a regular file";
        }
    } else if (errno != ENOENT) {
        return Failed("cannot look at", path);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0)
        return Failed("cannot rename over", path);
    return std::string();
}

std::string SyncFileToDisk(const std::string& path, std::string_view bytes)
{
    {
        Descriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (file.fd < 0)
            return Failed("cannot open", path);
        if (::fsync(file.fd) != 0)
            return Failed("cannot flush", path);
    }
    // The next write goes over the temporary file and then takes the name:
    // if a power cut kept that name change but not the write, the file
    // would hold what the temporary file held on the disk, so that is this
    // flush's contents too.
    const std::string temporary = ReplacementPath(path);
    struct stat kept{};
    if (::lstat(temporary.c_str(), &kept) == 0 && S_ISREG(kept.st_mode)) {
        Descriptor file(-1);
        std::string error = OpenReplacement(temporary, file);
        if (error.empty())
            error = WriteWhole(file.fd, bytes, temporary);
        if (error.empty() && ::fsync(file.fd) != 0)
            error = Failed("cannot flush", temporary);
        if (!error.empty())
            return error;
    }
    // The names are entries of the folder: without this a power cut could
    // bring back an older file under the name.
    const std::string folder = FolderOf(path);
    Descriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.fd < 0)
        return Failed("cannot open", folder);
    if (::fsync(directory.fd) != 0)
        return Failed("cannot flush", folder);
    return std::string();
}

void RemoveReplacement(const std::string& path)
{
    const std::string temporary = ReplacementPath(path);
    struct stat kept{};
    if (::lstat(temporary.c_str(), &kept) == 0 && S_ISREG(kept.st_mode))
        ::unlink(temporary.c_str());
}
