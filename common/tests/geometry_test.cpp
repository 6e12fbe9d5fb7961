#include "common/geometry.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(RectTest, ContainsIsHalfOpen)
{
    const Rect r{10, 20, 5, 3};
    EXPECT_TRUE(r.Contains(10, 20));
    EXPECT_TRUE(r.Contains(14, 22));
    EXPECT_FALSE(r.Contains(15, 22)); // right edge is outside
    EXPECT_FALSE(r.Contains(14, 23)); // bottom edge is outside
    EXPECT_FALSE(r.Contains(9, 20));
    EXPECT_FALSE(r.Contains(10, 19));
}

TEST(RectTest, EmptyRectangleContainsNothing)
{
    EXPECT_FALSE(Rect{}.Contains(0, 0));
    EXPECT_FALSE((Rect{5, 5, 0, 10}.Contains(5, 5)));
    EXPECT_FALSE((Rect{5, 5, 10, 0}.Contains(5, 5)));
}

TEST(RectTest, ContainsDoesNotOverflowAtTheLimits)
{
    const Rect r{INT_MAX - 1, 0, INT_MAX, 1};
    EXPECT_TRUE(r.Contains(INT_MAX, 0));
    EXPECT_FALSE(r.Contains(INT_MIN, 0));
}

TEST(RectTest, OverlapsWhenBothRangesMeetAndNeverAcrossAnEdge)
{
    const Rect r{10, 20, 5, 3};
    const struct {
        Rect other;
        bool overlaps;
    } cases[] = {
        {{14, 22, 5, 5}, true},          // shares the corner pixel (14, 22)
        {{11, 21, 1, 1}, true},          // inside
        {{0, 0, 100, 100}, true},        // around it
        {{15, 20, 5, 3}, false},         // side by side on the right
        {{10, 23, 5, 3}, false},         // just below
        {{5, 20, 5, 3}, false},          // side by side on the left
        {{14, 10, 5, 10}, false},        // ends just above
        {{INT_MAX - 1, 0, INT_MAX, 1}, false}, // far away, without overflow
    };
    for (const auto& c : cases) {
        EXPECT_EQ(r.Overlaps(c.other), c.overlaps) << c.other.x << "," << c.other.y;
        EXPECT_EQ(c.other.Overlaps(r), c.overlaps) << c.other.x << "," << c.other.y;
    }
}

TEST(CentreTest, EachHalvingTruncatesOnItsOwn)
{
    // 1920/2 - 715/2 = 960 - 357
    EXPECT_EQ(CentreX(Rect{0, 0, 1920, 10}, 715), 603);
    EXPECT_EQ(CentreX(Rect{960, 0, 960, 10}, 101), 960 + 480 - 50);
    // odd rectangle and odd item: 5/2 - 3/2 = 2 - 1
    EXPECT_EQ(CentreY(Rect{0, 7, 1, 5}, 3), 8);
    // an item wider than the rectangle starts left of it
    EXPECT_EQ(CentreX(Rect{10, 0, 20, 1}, 40), 0);
    // negative sizes truncate toward zero: -3/2 is -1
    EXPECT_EQ(CentreX(Rect{0, 0, 10, 1}, -3), 6);
}

} // namespace
