// The text of a file that the operator writes, such as the settings file,
// saved with whatever editor was at hand: Notepad can write UTF-16 with a
// byte-order mark, others UTF-8 with or without one, older ones Latin-1.
// Plain C++: no toolkit types.
#pragma once

#include <string>
#include <string_view>

// The text of a file's bytes in UTF-8. A byte-order mark at the start tells
// UTF-8, UTF-16 (little or big endian) or UTF-32 (little or big endian);
// FF FE 00 00 is UTF-32's, never UTF-16's followed by a NUL. The mark is
// dropped; one further on is text (U+FEFF) and kept, as are NULs. Without a
// mark the text is UTF-8 when it is valid UTF-8, else Latin-1, which takes
// any bytes; a file too short to hold a whole mark is one without. Text that claims an encoding it does not keep gives an empty
// string: an odd number of UTF-16 bytes, a UTF-16 surrogate without its
// partner, UTF-32 units that are surrogates or above U+10FFFF, invalid
// UTF-8 after UTF-8's mark, and UTF-8 whose sequences are well formed but
// encode a surrogate or a value above U+10FFFF.
std::string DecodeText(std::string_view bytes);

// Whether the bytes are UTF-8 as the standard has it: no overlong forms, no
// surrogates, nothing above U+10FFFF, no sequence cut short.
bool IsValidUtf8(std::string_view bytes);
