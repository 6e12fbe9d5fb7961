// Writing the game file so that a crash never leaves half of it: the new
// contents go into a temporary file beside it, which then takes the file's
// name; the flush to the disk is a step of its own, which the caller takes
// at most once a second.
//
// Where the system can swap two names in one step (Linux: renameat2 with
// RENAME_EXCHANGE), the temporary file and the file trade names, and the
// temporary name keeps the previous contents for the next write to go over:
// no file is made or deleted per write, and both stay open, as does their
// folder, so a write is a look at the file's name, a write into the
// temporary file and the swap, each name looked up in the folder alone. On
// ext4 that is about a hundred times cheaper than a new file renamed over
// the old one (ext4 starts writing a file out to the disk when it replaces
// another). Elsewhere the temporary file is renamed over the file.
//
// One file per platform implements it: replace_file_posix.cpp,
// replace_file_windows.cpp. Paths are UTF-8.
#pragma once

#include <memory>
#include <string>
#include <string_view>

class ReplacedFile {
public:
    explicit ReplacedFile(std::string path);
    // Removes the temporary file kept beside the file.
    ~ReplacedFile();
    ReplacedFile(const ReplacedFile&) = delete;
    ReplacedFile& operator=(const ReplacedFile&) = delete;

    // The temporary file's name for path: "PATH.tmp".
    static std::string TemporaryPath(const std::string& path);

    // Writes bytes into the temporary file and gives that the file's name.
    // Whoever opens the file, also after this program was killed at any
    // point, finds the old contents or the new ones, whole. Nothing is
    // flushed to the disk. Refuses to replace anything but a regular file
    // or a symbolic link. Returns why it failed, empty on success.
    std::string Replace(std::string_view bytes);

    // Flushes the file's contents and its name to the disk (fsync of the
    // file and of its folder). The temporary file kept beside it gets the
    // same contents and is flushed too, so that the next writes, which go
    // over it, cannot bring back anything older than this flush however a
    // power cut falls. Returns why it failed, empty on success.
    std::string Sync();

private:
    struct Files; // what the platform keeps open
    const std::string path;
    std::string lastWritten;
    std::unique_ptr<Files> files;
};
