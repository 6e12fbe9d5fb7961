// Writing the game file so that a crash never leaves half of it: a new
// file is written beside the old one and renamed over it, and flushing to
// the disk is a step of its own, which the caller takes at most once a
// second.
//
// One file per platform implements it: replace_file_posix.cpp,
// replace_file_windows.cpp. Paths are UTF-8.
#pragma once

#include <string>
#include <string_view>

// Writes bytes to "PATH.tmp" and renames that over path. Whoever opens
// path, also after this program was killed at any point, finds the old
// contents or the new ones, whole. Nothing is flushed to the disk: a power
// cut may still lose the change (SyncFileToDisk). Returns why it failed,
// empty on success.
std::string ReplaceFileContents(const std::string& path, std::string_view bytes);

// Flushes path's contents and its name in its folder to the disk (fsync of
// the file, then of the folder), so that a power cut loses neither.
// Returns why it failed, empty on success.
std::string SyncFileToDisk(const std::string& path);
