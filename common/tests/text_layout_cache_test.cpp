#include "common/text_layout_cache.h"

#include <gtest/gtest.h>

namespace {

TEST(TextLayoutCacheTest, KeepsWhatWasStoredForAText)
{
    TextLayoutCache cache;
    cache.Get("Quit").extent = TextExtent{40, 20, 4};
    cache.Get("Reset").offsets = std::vector<int>{0, 9, 17, 25, 33};

    const TextLayout& quit = cache.Get("Quit");
    ASSERT_TRUE(quit.extent.has_value());
    EXPECT_EQ(quit.extent->width, 40);
    EXPECT_FALSE(quit.offsets.has_value());
    EXPECT_EQ(cache.Get("Reset").offsets->size(), 5u);
    EXPECT_EQ(cache.Size(), 2u);
}

TEST(TextLayoutCacheTest, ANewTextStartsEmpty)
{
    TextLayoutCache cache;
    const TextLayout& layout = cache.Get("12");
    EXPECT_FALSE(layout.extent.has_value());
    EXPECT_FALSE(layout.offsets.has_value());
}

TEST(TextLayoutCacheTest, ACountingScoreNeverGrowsItPastItsCapacity)
{
    TextLayoutCache cache(16);
    for (int score = 0; score < 10000; ++score) {
        cache.Get(std::to_string(score)).extent = TextExtent{score, 1, 0};
        ASSERT_LE(cache.Size(), 16u);
    }
    EXPECT_EQ(cache.Size(), 16u);
    // The latest texts are the ones still known.
    EXPECT_EQ(cache.Get("9999").extent->width, 9999);
    EXPECT_FALSE(cache.Get("0").extent.has_value());
}

TEST(TextLayoutCacheTest, TextsInUseSurviveACountingScore)
{
    // The labels drawn on every paint stay while a score runs through more
    // values than the cache holds.
    TextLayoutCache cache(8);
    for (int score = 0; score < 1000; ++score) {
        for (const char* label : {"Quit", "Reset", "Rename A"})
            if (!cache.Get(label).extent)
                cache.Get(label).extent = TextExtent{score, 0, 0};
        cache.Get(std::to_string(score)).extent = TextExtent{};
    }
    EXPECT_EQ(cache.Get("Quit").extent->width, 0) << "measured once, at the start";
    EXPECT_EQ(cache.Get("Rename A").extent->width, 0);
}

TEST(TextLayoutCacheTest, ACapacityOfZeroStillHoldsTheTextInHand)
{
    TextLayoutCache cache(0);
    cache.Get("a").extent = TextExtent{1, 1, 1};
    EXPECT_EQ(cache.Capacity(), 1u);
    EXPECT_TRUE(cache.Get("a").extent.has_value());
    cache.Get("b");
    EXPECT_EQ(cache.Size(), 1u);
}

} // namespace
