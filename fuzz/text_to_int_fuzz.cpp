// TextToInt on any bytes, checked against the C library's own reading of a
// leading decimal number, and IntToText as its inverse.
#include "common/text.h"
#include "fuzz/fuzz_support.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text = AsText(data, size);
    const int value = TextToInt(text);

    // strtoll skips the same blanks in the C locale, takes one sign and the
    // digits after it, and saturates at 64 bits; a zero byte ends its text,
    // as it ends the digits of TextToInt.
    const std::string untilZero(text.substr(0, text.find('\0')));
    errno = 0;
    const long long reference = std::strtoll(untilZero.c_str(), nullptr, 10);
    const long long clamped = reference < INT_MIN ? INT_MIN : (reference > INT_MAX ? INT_MAX : reference);
    FUZZ_CHECK(value == clamped);

    FUZZ_CHECK(TextToInt(IntToText(value)) == value);
    return 0;
}
