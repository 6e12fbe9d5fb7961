#include "web/page_file.h"
#include "web/page_text.h"

#include "tests/support/web_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Files written a moment ago, read through a page file that trusts its copy
// once the file has been left alone for the given settling time.
class PageFileTest : public ::testing::Test {
protected:
    // A file that has not changed for a little while, so that a page file
    // with a short settling time may keep its copy.
    void WriteSettled(const std::string& name, const std::string& bytes)
    {
        dir.Write(name, bytes);
        std::this_thread::sleep_for(30ms);
    }

    // Reads the file as the program does, and counts the reads from disk.
    PageFile::Reader CountingReader()
    {
        return [this](const std::string& path, std::string& text) {
            ++diskReads;
            return ReadPageText(path, text);
        };
    }

    TempWorkingDirectory dir;
    std::atomic<unsigned> diskReads{0};
};

TEST_F(PageFileTest, ReadsThePageTextOfTheFile)
{
    dir.Write("page.html", "a\nb");
    PageFile file("page.html");
    std::string text;
    ASSERT_TRUE(file.Read(text));
    EXPECT_EQ(text, "a\r\nb\r\n");
}

TEST_F(PageFileTest, AFileChangedJustNowIsReadEveryTime)
{
    dir.Write("page.html", "one\n");
    PageFile file("page.html", 2s, CountingReader()); // the usual two seconds of settling
    std::string text;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(file.Read(text));
    EXPECT_EQ(diskReads.load(), 3u);
    // Same size, same second: only reading tells the two apart.
    dir.Write("page.html", "two\n");
    ASSERT_TRUE(file.Read(text));
    EXPECT_EQ(text, "two\r\n");
}

TEST_F(PageFileTest, ASettledFileIsServedFromItsCopyUntilItChanges)
{
    WriteSettled("page.html", "one\n");
    PageFile file("page.html", 10ms, CountingReader());
    std::string text;
    ASSERT_TRUE(file.Read(text));
    ASSERT_TRUE(file.Read(text));
    ASSERT_TRUE(file.Read(text));
    EXPECT_EQ(text, "one\r\n");
    EXPECT_EQ(diskReads.load(), 1u);

    dir.Write("page.html", "two\n"); // the same size
    ASSERT_TRUE(file.Read(text));
    EXPECT_EQ(text, "two\r\n");
    EXPECT_EQ(diskReads.load(), 2u);
}

TEST_F(PageFileTest, AFileReplacedByAnotherIsReadAgain)
{
    WriteSettled("page.html", "one\n");
    WriteSettled("other.html", "two\n");
    PageFile file("page.html", 10ms);
    std::string text;
    ASSERT_TRUE(file.Read(text));
    // Replaces the target on Windows too, where std::rename would fail.
    std::error_code error;
    std::filesystem::rename("other.html", "page.html", error);
    ASSERT_FALSE(error) << error.message();
    ASSERT_TRUE(file.Read(text));
    EXPECT_EQ(text, "two\r\n");
}

TEST_F(PageFileTest, AMissingFileIsNoPageAndLeavesTheTextAlone)
{
    WriteSettled("page.html", "one\n");
    PageFile file("page.html", 10ms);
    std::string text;
    ASSERT_TRUE(file.Read(text));
    dir.Remove("page.html");
    text = "kept";
    EXPECT_FALSE(file.Read(text));
    EXPECT_EQ(text, "kept");
    // and it is found again once it is back
    dir.Write("page.html", "back\n");
    ASSERT_TRUE(file.Read(text));
    EXPECT_EQ(text, "back\r\n");
}

TEST_F(PageFileTest, AFolderIsNoPage)
{
    std::filesystem::create_directory("page.html");
    PageFile file("page.html", 10ms);
    std::string text = "kept";
    EXPECT_FALSE(file.Read(text));
    EXPECT_EQ(text, "kept");
}

TEST_F(PageFileTest, ManyThreadsReadTheSameText)
{
    WriteSettled("page.html", "<p>same</p>\n");
    PageFile file("page.html", 10ms, CountingReader());
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                std::string text;
                if (!file.Read(text) || text != "<p>same</p>\r\n")
                    ++wrong;
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_LE(diskReads.load(), 8u);
}

} // namespace
