// Reads a file that the operator (or anyone with access to the folders) may
// have put in place: a web page, a sound, a picture, the settings.
//
// Whatever sits under the name, the read never waits for it. A FIFO with no
// writer holds an ordinary open until someone writes to it, and a device
// such as /dev/zero never ends; either would stop the thread that reads it,
// and with it the program's end, which waits for that thread. So the file
// is opened without waiting (on POSIX O_NONBLOCK: a FIFO opens at once),
// and what was opened, not what the name showed a moment earlier, has to be
// a regular file (on Windows: a disk file, not a console, a serial port or
// a pipe) before a byte is read.
//
// One file per platform implements it: regular_file_posix.cpp,
// regular_file_windows.cpp. Paths are UTF-8.
#pragma once

#include <cstdint>
#include <string>

enum class FileReadResult {
    Read,           // bytes hold the whole file
    Missing,        // nothing under the name
    CannotOpen,     // there, but no permission, or a name the system refuses
    NotRegularFile, // a folder, FIFO, socket, device, console or pipe
    TooLarge,       // over the limit given
    ReadFailed,     // opened, but reading it failed
};

// Far larger than any page, sound, picture or settings file of the program
// (a 50 MB page is served), small enough that a wrong file cannot take the
// machine's memory.
constexpr std::uint64_t MAX_READ_FILE_BYTES = std::uint64_t(256) << 20;

// Reads the whole file into bytes. bytes is left untouched unless the
// result is Read. A symbolic link is followed to what it names.
FileReadResult ReadRegularFile(const std::string& path, std::string& bytes,
                               std::uint64_t maxBytes = MAX_READ_FILE_BYTES);
