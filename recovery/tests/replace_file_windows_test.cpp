// The game file's writes on Windows: a temporary file written whole, then
// moved over the file, and nothing but a disk file ever taken for either.
#include "recovery/replace_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <atomic>
#include <iterator>
#include <string>
#include <thread>

#include <windows.h>

namespace fs = std::filesystem;

namespace {

// Gives each test a folder of its own, made afresh before the test body and removed with
// everything in it afterwards.
class ReplaceFileTest : public testing::Test {
protected:
    ReplaceFileTest()
    {
        // The process id keeps simultaneous runs apart, and the test name keeps tests within one
        // run apart.
        folder = fs::temp_directory_path() / ("tallion-replace-" + std::to_string(GetCurrentProcessId()) + "-" +
                                              testing::UnitTest::GetInstance()->current_test_info()->name());
        // Windows reuses process ids, so a run that was cut short may have left a folder of this
        // name; removing a missing one is no error.
        fs::remove_all(folder);
        fs::create_directories(folder);
        path = (folder / "game.txt").string();
        temporary = ReplacedFile::TemporaryPath(path);
    }
    ~ReplaceFileTest() override { fs::remove_all(folder); }

    // Binary mode keeps line ends as they are on disk. A file that cannot be opened also reads as
    // "", so an empty result does not prove that the file exists.
    static std::string Read(const std::string& name)
    {
        std::ifstream in(name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    fs::path folder;
    std::string path, temporary;
};

TEST_F(ReplaceFileTest, EachWriteReplacesTheWholeFileAndLeavesNothingBeside)
{
    ReplacedFile file(path);
    // The lengths rise and fall on purpose: "3rd" written in place over "second, longer game"
    // would leave the old tail behind, and "" must empty the file.
    for (const char* text : {"first game", "second, longer game", "3rd", "", "a fifth game, the longest of them all"}) {
        EXPECT_EQ(file.Replace(text), "") << text;
        EXPECT_EQ(Read(path), text);
        EXPECT_FALSE(fs::exists(temporary)) << text;
    }
    EXPECT_EQ(file.Sync(), "");
    EXPECT_EQ(Read(path), "a fifth game, the longest of them all");
}

TEST_F(ReplaceFileTest, AFolderUnderEitherNameIsLeftAloneAndTheFileKept)
{
    ASSERT_EQ(ReplacedFile(path).Replace("kept"), "");

    // A folder holding the temporary name makes the write fail before the game file is touched, so
    // "kept" must survive.
    fs::create_directory(temporary);
    EXPECT_NE(ReplacedFile(path).Replace("new"), "");
    EXPECT_TRUE(fs::is_directory(temporary));
    EXPECT_EQ(Read(path), "kept");
    fs::remove(temporary);

    // Now the target itself is a folder: the write must fail and also clear away its temporary
    // file.
    fs::remove(path);
    fs::create_directory(path);
    EXPECT_NE(ReplacedFile(path).Replace("game"), "");
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_FALSE(fs::exists(temporary));
}

TEST_F(ReplaceFileTest, ADeviceNameIsNeverWrittenThrough)
{
    // "NUL" opens the null device from any folder: writing the game there
    // would report success and keep nothing.
    ReplacedFile device("NUL");
    EXPECT_NE(device.Replace("game"), "");
}

TEST_F(ReplaceFileTest, NoBackupIsMadeSinceEveryWriteIsFlushedBeforeTheMove)
{
    ReplacedFile file(path);
    ASSERT_EQ(file.Replace("flushed"), "");
    ASSERT_EQ(file.Sync(), "");
    ASSERT_EQ(file.Replace("next"), "");
    EXPECT_EQ(Read(path), "next");
    EXPECT_FALSE(fs::exists(ReplacedFile::BackupPath(path)));
}

TEST_F(ReplaceFileTest, WritesAlongsideFlushesAllSucceed)
{
    // The writer's thread flushes while web threads write: a flush that
    // held the file open would make the move over it fail now and then,
    // and an answered command would not be in the file.
    ReplacedFile file(path);
    ASSERT_EQ(file.Replace("first"), "");
    std::atomic<bool> writing{true};
    std::atomic<int> failedFlushes{0};
    std::thread flusher([&] {
        // The count bounds the loop; normally it ends once the writer clears the flag.
        for (int i = 0; i < 100000 && writing.load(); ++i)
            if (!file.Sync().empty())
                ++failedFlushes;
    });
    int failedWrites = 0;
    std::string last;
    for (int i = 0; i < 300; ++i) {
        last = "game " + std::to_string(i);
        if (!file.Replace(last).empty())
            ++failedWrites;
    }
    writing = false;
    // Joined before the checks, so that no flush is still running when the counter and the file
    // are read.
    flusher.join();
    EXPECT_EQ(failedWrites, 0);
    EXPECT_EQ(failedFlushes.load(), 0);
    EXPECT_EQ(Read(path), last);
}

TEST_F(ReplaceFileTest, TheLockKeepsEveryOtherTakerOutUntilItGoes)
{
    const std::string lockPath = path + ".lock";
    std::string why;
    // Starts as true so that the check after the first take shows that Take itself cleared it.
    bool held = true;
    {
        auto first = HeldLock::Take(lockPath, why, held);
        ASSERT_NE(first, nullptr) << why;
        EXPECT_FALSE(held);
        // The second attempt shows that a refused one does not loosen the lock.
        for (int attempt = 0; attempt < 2; ++attempt) {
            EXPECT_EQ(HeldLock::Take(lockPath, why, held), nullptr);
            EXPECT_TRUE(held);
            EXPECT_NE(why.find("locked by another program"), std::string::npos) << why;
        }
    }
    // The lock file outlives its holder, so its presence alone does not mean that the lock is
    // held.
    EXPECT_TRUE(fs::is_regular_file(lockPath));
    EXPECT_NE(HeldLock::Take(lockPath, why, held), nullptr) << why;

    const std::string notAFile = path + ".folder";
    fs::create_directory(notAFile);
    EXPECT_EQ(HeldLock::Take(notAFile, why, held), nullptr);
    // False here tells a path that cannot be locked from a lock that another holder has.
    EXPECT_FALSE(held);
}

} // namespace
