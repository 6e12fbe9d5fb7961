#include "common/colour.h"

#include "common/text.h"

#include <vector>

Colour ParseColour(std::string_view value)
{
    // Split at every comma, keeping empty fields (also a trailing one), so
    // that "1,2,3," counts as four fields.
    std::vector<std::string_view> fields;
    if (!value.empty()) {
        std::size_t start = 0;
        for (;;) {
            const std::size_t comma = value.find(',', start);
            if (comma == std::string_view::npos) {
                fields.push_back(value.substr(start));
                break;
            }
            fields.push_back(value.substr(start, comma - start));
            start = comma + 1;
        }
    }
    if (fields.size() != 3)
        return Colour::Rgb(0, 0, 0);

    // Conversion to uint8_t keeps the low 8 bits of the two's complement
    // value, which is what -1 -> 255 and 300 -> 44 ask for.
    auto low8 = [](std::string_view field) {
        return static_cast<int>(static_cast<std::uint8_t>(static_cast<unsigned>(TextToInt(field))));
    };
    return Colour::Rgb(low8(fields[0]), low8(fields[1]), low8(fields[2]));
}

std::string ColourToText(const Colour& colour)
{
    return std::to_string(colour.red) + "," + std::to_string(colour.green) + "," +
           std::to_string(colour.blue);
}
