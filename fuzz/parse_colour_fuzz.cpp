// ParseColour on any bytes: the field rule, the low 8 bits of each number,
// and the text form read back to the same colour.
#include "common/colour.h"
#include "common/text.h"
#include "fuzz/fuzz_support.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text = AsText(data, size);
    const Colour colour = ParseColour(text);
    FUZZ_CHECK(colour.isSet);

    if (std::count(text.begin(), text.end(), ',') != 2) {
        FUZZ_CHECK(colour == Colour::Rgb(0, 0, 0));
    } else {
        const std::size_t first = text.find(',');
        const std::size_t second = text.find(',', first + 1);
        const int fields[] = {TextToInt(text.substr(0, first)),
                              TextToInt(text.substr(first + 1, second - first - 1)),
                              TextToInt(text.substr(second + 1))};
        // The low 8 bits of the two's complement value.
        auto low8 = [](int n) { return static_cast<int>(static_cast<unsigned>(n) & 0xFFu); };
        FUZZ_CHECK(colour == Colour::Rgb(low8(fields[0]), low8(fields[1]), low8(fields[2])));
    }

    FUZZ_CHECK(ParseColour(ColourToText(colour)) == colour);
    return 0;
}
