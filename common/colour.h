// Display colours and their text form "red,green,blue" as the settings file
// and the web page use it. Plain C++: no toolkit types.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// An opaque colour. A colour that was never given a value counts as not
// set: filling with it gives black, text drawn with it keeps whatever text
// colour was in use, and its text form is 0,0,0.
struct Colour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    bool isSet = false;

    static Colour Rgb(int r, int g, int b)
    {
        return Colour{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                      static_cast<std::uint8_t>(b), true};
    }
    bool operator==(const Colour& o) const
    {
        return red == o.red && green == o.green && blue == o.blue && isSet == o.isSet;
    }
    bool operator!=(const Colour& o) const { return !(*this == o); }
};

// Three comma-separated numbers, each reduced to its low 8 bits (256 gives
// 0, -1 gives 255). Any other number of fields, empty ones included, gives
// black. Always returns a set colour.
Colour ParseColour(std::string_view value);

// "%d,%d,%d" of the three components; an unset colour gives "0,0,0".
std::string ColourToText(const Colour& colour);
