// Writing the game file so that a crash never leaves half of it: the new
// contents go into a temporary file beside it, which then takes the file's
// name; the flush to the disk is a step of its own, which the caller takes
// at most once a second.
//
// Where the system can swap two names in one step (Linux: renameat2 with
// RENAME_EXCHANGE), the temporary file and the file trade names, and the
// temporary name keeps the previous contents for the next write to go over.
// No file is made or deleted per write, which on ext4 makes a write about
// fifty times cheaper than a new file renamed over the old one (ext4 starts
// writing a file out to the disk when it replaces another). Elsewhere the
// temporary file is renamed over the file.
//
// One file per platform implements it: replace_file_posix.cpp,
// replace_file_windows.cpp. Paths are UTF-8.
#pragma once

#include <string>
#include <string_view>

// The temporary file's name for path: "PATH.tmp".
std::string ReplacementPath(const std::string& path);

// Writes bytes into ReplacementPath(path) and gives that the name path.
// Whoever opens path, also after this program was killed at any point,
// finds the old contents or the new ones, whole. Nothing is flushed to the
// disk. Refuses to replace anything but a regular file or a symbolic link.
// Returns why it failed, empty on success.
std::string ReplaceFileContents(const std::string& path, std::string_view bytes);

// Flushes path's contents and its name to the disk (fsync of the file and
// of its folder). bytes are the contents last written: the temporary file
// that is kept beside path gets them too and is flushed with them, so that
// the next writes, which go over it, cannot bring back anything older than
// this flush however a power cut falls. Returns why it failed, empty on
// success.
std::string SyncFileToDisk(const std::string& path, std::string_view bytes);

// Removes the temporary file that is kept beside path, if there is one.
void RemoveReplacement(const std::string& path);
