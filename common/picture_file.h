// Pictures the operator may replace in the program's folders: the sound
// icons and the Help window's logo.
#pragma once

#include <wx/bitmap.h>

#include <string>

// The picture in the file, recognised by its content whatever the name
// says; an empty bitmap when the file cannot be read or holds no picture.
// The file is read as common/regular_file.h reads it (only a regular file,
// never waiting), then decoded from memory: the toolkit's own loader opens
// the name as it finds it, and a FIFO there would hold the GUI thread.
// Needs the image handlers (wxInitAllImageHandlers).
wxBitmap LoadPictureFile(const std::string& path);
