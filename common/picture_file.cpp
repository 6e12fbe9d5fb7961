/*
 * Decodes a picture from a file's bytes in memory, turning each failure into an empty bitmap.
 */
#include "common/picture_file.h"

#include "common/regular_file.h"

#include <wx/image.h>
#include <wx/mstream.h>

wxBitmap LoadPictureFile(const std::string& path)
{
    std::string bytes;
    if (ReadRegularFile(path, bytes) != FileReadResult::Read || bytes.empty())
        return wxBitmap();
    // The stream does not copy bytes, which must therefore outlive the decoding.
    wxMemoryInputStream stream(bytes.data(), bytes.size());
    wxImage image;
    if (!image.LoadFile(stream, wxBITMAP_TYPE_ANY) || !image.IsOk())
        return wxBitmap();
    return wxBitmap(image);
}
