// The game file's writes on the disk: the temporary file that takes the
// file's name, what is kept beside it, and what happens when something
// else lies under either name.
#include "scoreboard/replace_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class ReplaceFileTest : public testing::Test {
protected:
    ReplaceFileTest()
    {
        // mkdtemp replaces the X's in place, so it needs a writable string, and the folder's real
        // name is known only afterwards.
        std::string pattern = (fs::temp_directory_path() / "tallion-replace-XXXXXX").string();
        // ASSERT macros return from the function and cannot be used in a constructor, hence
        // ADD_FAILURE.
        if (!mkdtemp(pattern.data()))
            ADD_FAILURE() << "cannot make a temporary folder";
        folder = pattern;
        path = (folder / "game.txt").string();
        temporary = ReplacementPath(path);
    }
    ~ReplaceFileTest() override { fs::remove_all(folder); }

    static std::string Read(const std::string& name)
    {
        std::ifstream in(name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    fs::path folder;
    std::string path, temporary;
};

TEST_F(ReplaceFileTest, EachWriteReplacesTheWholeFile)
{
    // ReplaceFileContents returns an empty string on success and some other text on failure.
    EXPECT_EQ(ReplaceFileContents(path, "first game"), "");
    EXPECT_EQ(Read(path), "first game");
    // A reader that opened the file keeps what it opened, whole.
    std::ifstream reader(path, std::ios::binary);
    EXPECT_EQ(ReplaceFileContents(path, "second, longer game"), "");
    EXPECT_EQ(Read(path), "second, longer game");
    // The reader still holds the old inode: the new contents came in under the name as another
    // file, so nothing it reads was overwritten.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(reader), std::istreambuf_iterator<char>()), "first game");
    EXPECT_EQ(ReplaceFileContents(path, "3rd"), "");
    EXPECT_EQ(Read(path), "3rd");
    EXPECT_EQ(ReplaceFileContents(path, ""), "");
    EXPECT_EQ(Read(path), "");
}

TEST_F(ReplaceFileTest, TheFileKeptBesideItHoldsWhatTheLastFlushFlushed)
{
    ASSERT_EQ(ReplaceFileContents(path, "one"), "");
    ASSERT_EQ(ReplaceFileContents(path, "two"), "");
    ASSERT_EQ(SyncFileToDisk(path, "two"), "");
    EXPECT_EQ(Read(path), "two");
    EXPECT_EQ(Read(temporary), "two");
    // The next write goes over the kept file, never over the flushed one's inode.
    struct stat flushed{};
    ASSERT_EQ(::stat(path.c_str(), &flushed), 0);
    ASSERT_EQ(ReplaceFileContents(path, "three"), "");
    struct stat now{};
    ASSERT_EQ(::stat(path.c_str(), &now), 0);
    // A different inode shows that the name now points to another file, so the flushed one was not
    // rewritten in place.
    EXPECT_NE(now.st_ino, flushed.st_ino);
    EXPECT_EQ(Read(path), "three");

    RemoveReplacement(path);
    // symlink_status does not follow links, so even a dangling link under the name would count as
    // present.
    EXPECT_FALSE(fs::exists(fs::symlink_status(temporary)));
    EXPECT_EQ(Read(path), "three");
}

TEST_F(ReplaceFileTest, SomethingElseUnderTheTemporaryNameIsNeitherWaitedForNorWrittenThrough)
{
    const std::string outside = (folder / "outside").string();
    std::ofstream(outside) << "not ours";
    ASSERT_EQ(ReplaceFileContents(path, "kept"), "");

    // The temporary name must be free, or mkfifo fails with EEXIST. Opening a FIFO for writing
    // normally blocks until a reader comes, so a write that waited would hang here.
    RemoveReplacement(path);
    ASSERT_EQ(::mkfifo(temporary.c_str(), 0600), 0);
    EXPECT_NE(ReplaceFileContents(path, "new"), "");
    fs::remove(temporary);

    fs::create_directory(temporary);
    EXPECT_NE(ReplaceFileContents(path, "new"), "");
    fs::remove(temporary);

    // Following this link would write into the outside file, so the write must fail and leave both
    // that file and the game file as they were.
    fs::create_symlink(outside, temporary);
    EXPECT_NE(ReplaceFileContents(path, "new"), "");
    EXPECT_EQ(Read(outside), "not ours");
    EXPECT_EQ(Read(path), "kept");
}

TEST_F(ReplaceFileTest, AFolderUnderTheNameIsLeftAloneALinkIsReplaced)
{
    fs::create_directory(path);
    EXPECT_NE(ReplaceFileContents(path, "game"), "");
    EXPECT_TRUE(fs::is_directory(path));
    fs::remove(path);

    const std::string outside = (folder / "outside").string();
    std::ofstream(outside) << "not ours";
    fs::create_symlink(outside, path);
    // The link gives way to a regular file; its target keeps its contents because nothing is
    // written through it.
    EXPECT_EQ(ReplaceFileContents(path, "game"), "");
    EXPECT_FALSE(fs::is_symlink(path));
    EXPECT_EQ(Read(path), "game");
    EXPECT_EQ(Read(outside), "not ours");
}

} // namespace
