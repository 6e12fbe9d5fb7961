/*
 * Checks the sound board's arithmetic and its label map without opening a window. The grid test
 * compares computed layouts with literal numbers for four screens; the tile tests then build on
 * the 1920 x 1080 layout, whose first cell is (12, 12, 215, 55) with a column step of 240 and a
 * row step of 80. The sound paths are plain strings and no such files need to exist, because
 * labels and tiles are derived from the text alone.
 */
#include "soundboard/sound_tiles.h"

#include <gtest/gtest.h>

#include <wx/filename.h>

#include <cstdio>
#include <ostream>

// Global for the sake of GoogleTest's argument-dependent lookup; the overlap check below also uses
// it to name the two cells that collide.
static std::ostream& operator<<(std::ostream& os, const Rect& r)
{
    return os << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}

namespace {

// Expected values are written out as numbers rather than recomputed with the layout's formulas, so
// a changed formula or rounding shows up as a failure.
struct GridCase {
    // The screen on the desktop, and the window centred on it.
    Rect screen;
    Rect window;
    FontPixels textFont;
    int gap, margin, pitch, tileWidth, tileHeight;
    Rect okButton;
    int radius;
    // Left edges of the four columns, then the tops of the first and the eighth row. In the first
    // case these are 12 + 240 per column, and 12 + 7 * 80 = 572 for the last row.
    int columns[4];
    int firstRow, lastRow;
};

class SoundGridTest : public testing::TestWithParam<GridCase> {};

TEST_P(SoundGridTest, FollowsTheScreenSize)
{
    const GridCase& c = GetParam();
    const SoundBoardLayout l = ComputeSoundBoardLayout(c.screen);
    EXPECT_EQ(l.window, c.window);
    EXPECT_EQ(l.textFont.width, c.textFont.width);
    EXPECT_EQ(l.textFont.height, c.textFont.height);
    EXPECT_EQ(l.gap, c.gap);
    EXPECT_EQ(l.margin, c.margin);
    EXPECT_EQ(l.pitch, c.pitch);
    EXPECT_EQ(l.tileWidth, c.tileWidth);
    EXPECT_EQ(l.tileHeight, c.tileHeight);
    EXPECT_EQ(l.okButtonRect, c.okButton);
    EXPECT_EQ(l.buttonRadius, c.radius);

    // Columns of eight, top to bottom, then left to right.
    for (int i = 0; i < MAX_SOUND_TILES; ++i) {
        const Rect slot = SoundTileSlot(l, i);
        EXPECT_EQ(slot.x, c.columns[i / 8]) << "slot " << i;
        EXPECT_EQ(slot.y, c.firstRow + (i % 8) * c.pitch) << "slot " << i;
        EXPECT_EQ(slot.width, c.tileWidth);
        EXPECT_EQ(slot.height, c.tileHeight);
    }
    EXPECT_EQ(SoundTileSlot(l, 7).y, c.lastRow);

    // No two cells overlap, and none overlaps the button.
    std::vector<Rect> cells{l.okButtonRect};
    // With the button already in the list this makes 33 cells, and the loops below compare each
    // pair once.
    for (int i = 0; i < MAX_SOUND_TILES; ++i)
        cells.push_back(SoundTileSlot(l, i));
    for (std::size_t a = 0; a < cells.size(); ++a)
        for (std::size_t b = a + 1; b < cells.size(); ++b) {
            const Rect& p = cells[a];
            const Rect& q = cells[b];
            // Right and bottom edges are exclusive, so cells that merely touch count as apart; one
            // separated axis is enough.
            const bool apart = p.x + p.width <= q.x || q.x + q.width <= p.x || p.y + p.height <= q.y ||
                               q.y + q.height <= p.y;
            EXPECT_TRUE(apart) << p << " and " << q;
        }
}

// All divisions cut down. For the 910 x 512 window: gap 1820 / 100 = 18, margin 9, pitch 512 / 9 =
// 56, tile 3 * 56 - 18 = 150 by 56 - 18 = 38, button top 512 - 9 - 38 = 465, radius 76 / 3 = 25.
INSTANTIATE_TEST_SUITE_P(Screens, SoundGridTest,
    testing::Values(
        GridCase{{0, 0, 1920, 1080}, {320, 180, 1280, 720}, {10, 28}, 25, 12, 80, 215, 55, {12, 653, 215, 55}, 36,
                 {12, 252, 492, 732}, 12, 572},
        GridCase{{0, 0, 1366, 768}, {228, 128, 910, 512}, {7, 20}, 18, 9, 56, 150, 38, {9, 465, 150, 38}, 25,
                 {9, 177, 345, 513}, 9, 401},
        // A second screen right of a 1920 x 1080 one, and one left of and
        // above the primary: the grid, in the window's own coordinates,
        // follows from the screen's size alone.
        GridCase{{1920, 0, 1280, 720}, {2134, 120, 853, 480}, {7, 19}, 17, 8, 53, 142, 36, {8, 436, 142, 36}, 24,
                 {8, 167, 326, 485}, 8, 379},
        GridCase{{-1366, -100, 1366, 768}, {-1138, 28, 910, 512}, {7, 20}, 18, 9, 56, 150, 38, {9, 465, 150, 38},
                 25, {9, 177, 345, 513}, 9, 401}));

// Only the last dot of the name matters, and only when something precedes it: in "..wav" it is the
// second character, which leaves "." as the label.
TEST(SoundLabelTest, IsTheNameWithoutFolderAndExtension)
{
    struct Case {
        const char* path;
        const char* label;
    } cases[] = {
        {"/venue/sounds/horn.wav", "horn"},
        {"/venue/sounds/goal.final.wav", "goal.final"},
        {"/venue/sounds/.wav", ".wav"}, // a leading dot starts no extension
        {"/venue/sounds/..wav", "."},
        {"/venue/sounds/siren", "siren"},
        {"/venue/sounds/trailing.", "trailing"},
        {"/venue/sound.files/buzzer", "buzzer"}, // dots in the folder do not count
        {"/venue/sounds/end of game.wav", "end of game"},
        {"/venue/sounds/Tor\xc3\xa4.wav", "Tor\xc3\xa4"},
        {"horn.wav", "horn"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SoundLabel(c.path), c.label) << c.path;
        // The toolkit's file-name splitting agrees.
        EXPECT_EQ(wxFileName(wxString::FromUTF8(c.path)).GetName().utf8_string(), c.label) << c.path;
    }
}

// Puts a folder in front of each name, so that a tile's stored path and its label are clearly
// different strings.
std::vector<std::string> Files(std::initializer_list<const char*> names)
{
    std::vector<std::string> files;
    for (const char* name : names)
        files.push_back(std::string("/venue/sounds/") + name);
    return files;
}

// Half the width is cut down, which still lands inside any rectangle of positive width: 12 + 215 /
// 2 = 119.
int CentreXOf(const Rect& r)
{
    return r.x + r.width / 2;
}
int CentreYOf(const Rect& r)
{
    return r.y + r.height / 2;
}

// The cell follows the listing, not the map: "buzzer" sorts first among the labels but was listed
// second, so it sits one pitch down at y = 92.
TEST(SoundTilesTest, OneTilePerFileInListingOrder)
{
    const SoundBoardLayout l = ComputeSoundBoardLayout(Rect{0, 0, 1920, 1080});
    const SoundTiles tiles = AssignSoundTiles(l, Files({"whistle.wav", "buzzer.wav", "siren.wav"}));
    ASSERT_EQ(tiles.size(), 3u);
    EXPECT_EQ(tiles.at("whistle").rect, (Rect{12, 12, 215, 55}));
    EXPECT_EQ(tiles.at("buzzer").rect, (Rect{12, 92, 215, 55}));
    EXPECT_EQ(tiles.at("siren").rect, (Rect{12, 172, 215, 55}));
    EXPECT_EQ(tiles.at("buzzer").file, "/venue/sounds/buzzer.wav");

    EXPECT_TRUE(AssignSoundTiles(l, {}).empty());
}

// The winner is decided by listing order alone, which is why the .wav and .mp3 pair appears both
// ways round. Each case holds exactly one duplicate, hence one tile fewer than files.
TEST(SoundTilesTest, ALaterDuplicateTakesItsOwnSlot)
{
    const SoundBoardLayout l = ComputeSoundBoardLayout(Rect{0, 0, 1920, 1080});
    struct Case {
        std::vector<std::string> files;
        int slot;          // where the one "horn" tile sits
        int emptySlot;     // the earlier file's cell
        std::string file;  // what the tile plays
    } cases[] = {
        {Files({"horn.wav", "horn.mp3"}), 1, 0, "/venue/sounds/horn.mp3"},
        {Files({"horn.mp3", "horn.wav"}), 1, 0, "/venue/sounds/horn.wav"},
        {Files({"horn.wav", "whistle.wav", "horn.mp3"}), 2, 0, "/venue/sounds/horn.mp3"},
    };
    for (const Case& c : cases) {
        const SoundTiles tiles = AssignSoundTiles(l, c.files);
        EXPECT_EQ(tiles.count("horn"), 1u);
        EXPECT_EQ(tiles.size(), c.files.size() - 1);
        const Rect slot = SoundTileSlot(l, c.slot);
        EXPECT_EQ(tiles.at("horn").rect, slot);
        EXPECT_EQ(tiles.at("horn").file, c.file);
        const Rect empty = SoundTileSlot(l, c.emptySlot);
        EXPECT_EQ(SoundTileAt(tiles, CentreXOf(empty), CentreYOf(empty)), nullptr);
        const SoundTile* hit = SoundTileAt(tiles, CentreXOf(slot), CentreYOf(slot));
        // Fatal on failure, because the next line dereferences the pointer.
        ASSERT_NE(hit, nullptr);
        EXPECT_EQ(hit->file, c.file);
    }
}

TEST(SoundTilesTest, FortyFilesGiveTheFirstThirtyTwo)
{
    const SoundBoardLayout l = ComputeSoundBoardLayout(Rect{0, 0, 1920, 1080});
    std::vector<std::string> files;
    for (int i = 0; i < 40; ++i) {
        char name[32];
        // Two padded digits make label order equal listing order, so the first and last map
        // entries can stand for the first and last files kept.
        std::snprintf(name, sizeof name, "/s/f%02d.wav", i);
        files.push_back(name);
    }
    const SoundTiles tiles = AssignSoundTiles(l, files);
    ASSERT_EQ(tiles.size(), 32u);
    EXPECT_EQ(tiles.begin()->first, "f00");
    EXPECT_EQ(tiles.rbegin()->first, "f31");
    EXPECT_EQ(tiles.count("f32"), 0u);
    // Index 31 is column 3, row 7: x = 12 + 3 * 240 = 732 and y = 12 + 7 * 80 = 572. Index 8 wraps
    // to the top of column 1, at x = 252.
    EXPECT_EQ(tiles.at("f31").rect, (Rect{732, 572, 215, 55}));
    EXPECT_EQ(tiles.at("f08").rect, (Rect{252, 12, 215, 55}));
}

TEST(SoundTilesTest, MapOrderIsByUnsignedBytes)
{
    const SoundBoardLayout l = ComputeSoundBoardLayout(Rect{0, 0, 1920, 1080});
    // The accented literal is split in two because a hex escape takes in every hex digit that
    // follows, and the "c" of "clair" is one.
    const SoundTiles tiles = AssignSoundTiles(
        l, Files({"apple.wav", "Zebra.wav", "horn2.wav", "horn.wav", "\xc3\xa9" "clair.wav", "_x.wav", "1.wav"}));
    std::vector<std::string> order;
    for (const auto& entry : tiles)
        order.push_back(entry.first);
    // Capitals before small letters, a name before any longer one that
    // begins with it, and bytes of 0x80 and above after all of ASCII.
    EXPECT_EQ(order, (std::vector<std::string>{"1", "Zebra", "_x", "apple", "horn", "horn2", "\xc3\xa9" "clair"}));
}

// Tile a covers x 12 to 226 and y 12 to 66. The probes between tiles use half the gap, 12: y = 79
// lies before b's top at 92, and x = 239 before the next column at 252. The "OK" button is not in
// the map, so its centre hits nothing.
TEST(SoundTilesTest, HitsOnlyInsideATile)
{
    const SoundBoardLayout l = ComputeSoundBoardLayout(Rect{0, 0, 1920, 1080});
    const SoundTiles tiles = AssignSoundTiles(l, Files({"a.wav", "b.wav"}));
    const Rect a = tiles.at("a").rect; // (12, 12, 215, 55)
    struct Case {
        int x, y;
        const char* file; // null: nothing
    } cases[] = {
        {CentreXOf(a), CentreYOf(a), "/venue/sounds/a.wav"},
        {a.x, a.y, "/venue/sounds/a.wav"},
        {a.x + a.width - 1, a.y + a.height - 1, "/venue/sounds/a.wav"},
        {a.x + a.width, a.y, nullptr},         // right edge is outside
        {a.x - 1, a.y, nullptr},
        {CentreXOf(a), a.y + a.height + l.gap / 2, nullptr}, // between a and b
        {CentreXOf(a), 92 + 10, "/venue/sounds/b.wav"},
        {a.x + a.width + l.gap / 2, CentreYOf(a), nullptr}, // between columns
        {CentreXOf(l.okButtonRect), CentreYOf(l.okButtonRect), nullptr},
    };
    for (const Case& c : cases) {
        const SoundTile* hit = SoundTileAt(tiles, c.x, c.y);
        if (c.file == nullptr) {
            EXPECT_EQ(hit, nullptr) << c.x << ", " << c.y;
            continue;
        }
        // Not fatal, so the remaining points are still tried after a miss; the check below then
        // keeps a null pointer from being dereferenced.
        EXPECT_NE(hit, nullptr) << c.x << ", " << c.y;
        if (hit) {
            EXPECT_EQ(hit->file, c.file) << c.x << ", " << c.y;
        }
    }
}

} // namespace
