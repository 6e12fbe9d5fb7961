// Window rectangles and the centring arithmetic every window shares.
// Plain C++: no toolkit types.
#pragma once

#include <cstdint>

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    // x <= px < x + width and y <= py < y + height; an empty rectangle
    // contains nothing.
    bool Contains(int px, int py) const
    {
        return std::int64_t(px) >= x && std::int64_t(px) < std::int64_t(x) + width &&
               std::int64_t(py) >= y && std::int64_t(py) < std::int64_t(y) + height;
    }
    bool IsEmpty() const { return width <= 0 || height <= 0; }
    // Their ranges of x and of y both meet: rectangles side by side do
    // not overlap, one inside the other does.
    bool Overlaps(const Rect& o) const
    {
        return std::int64_t(x) < std::int64_t(o.x) + o.width && std::int64_t(o.x) < std::int64_t(x) + width &&
               std::int64_t(y) < std::int64_t(o.y) + o.height && std::int64_t(o.y) < std::int64_t(y) + height;
    }
    bool operator==(const Rect& o) const
    {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
    bool operator!=(const Rect& o) const { return !(*this == o); }
};

// Where an item of the given width (height) starts when centred in the
// rectangle; each halving truncates toward zero on its own.
inline int CentreX(const Rect& rect, int width)
{
    return rect.x + rect.width / 2 - width / 2;
}
inline int CentreY(const Rect& rect, int height)
{
    return rect.y + rect.height / 2 - height / 2;
}

// Width, height and descent of a text as measured in some font.
struct TextExtent {
    int width = 0;
    int height = 0;
    int descent = 0;
};
