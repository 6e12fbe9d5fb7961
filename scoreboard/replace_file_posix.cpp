#include "scoreboard/replace_file.h"

#include <cerrno>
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

} // namespace

std::string ReplaceFileContents(const std::string& path, std::string_view bytes)
{
    const std::string temporary = path + ".tmp";
    // O_NOFOLLOW: a link put under the temporary name is not written
    // through. O_NONBLOCK: a FIFO there fails at once instead of waiting
    // for a reader; whatever opened must be a regular file.
    Descriptor file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY |
                                                  O_CLOEXEC,
                           0666));
    if (file.fd < 0)
        return Failed("cannot create", temporary);
    struct stat opened{};
    if (::fstat(file.fd, &opened) != 0 || !S_ISREG(opened.st_mode))
        return temporary + " is not a regular file";
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(file.fd, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return Failed("cannot write", temporary);
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    if (file.Close() != 0)
        return Failed("cannot write", temporary);
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const std::string error = Failed("cannot rename over", path);
        ::unlink(temporary.c_str());
        return error;
    }
    return std::string();
}

std::string SyncFileToDisk(const std::string& path)
{
    {
        Descriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (file.fd < 0)
            return Failed("cannot open", path);
        if (::fsync(file.fd) != 0)
            return Failed("cannot flush", path);
    }
    // The rename is an entry of the folder: without this a power cut could
    // bring back the file's older contents.
    const std::string folder = FolderOf(path);
    Descriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.fd < 0)
        return Failed("cannot open", folder);
    if (::fsync(directory.fd) != 0)
        return Failed("cannot flush", folder);
    return std::string();
}
