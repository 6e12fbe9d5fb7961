#include "common/regular_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <future>

#include <windows.h>
#else
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

class RegularFileTest : public testing::Test {
protected:
    RegularFileTest()
    {
        folder = fs::temp_directory_path() / ("tallion-regular-file-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    ~RegularFileTest() override { fs::remove_all(folder); }

    std::string Write(const std::string& name, const std::string& bytes)
    {
        std::ofstream(folder / name, std::ios::binary) << bytes;
        return (folder / name).string();
    }

    fs::path folder;
};

// Bytes of every value, line ends and NULs included, over several of the
// reader's buffers.
std::string Content(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    return bytes;
}

TEST_F(RegularFileTest, ReadsOnlyRegularFilesAndNeverWaits)
{
    const std::string content = Content(3 * 65536 + 7);
    struct Case {
        const char* name;
        std::function<std::string()> make; // returns the path to read
        FileReadResult expected;
    } cases[] = {
        {"regular file", [&] { return Write("page.html", content); }, FileReadResult::Read},
        {"empty file", [&] { return Write("empty.html", ""); }, FileReadResult::Read},
        {"missing", [&] { return (folder / "missing.html").string(); }, FileReadResult::Missing},
        {"empty name", [] { return std::string(); }, FileReadResult::Missing},
        {"folder", [&] { return folder.string(); }, FileReadResult::NotRegularFile},
#ifndef _WIN32
        // Windows has no FIFOs and no /dev; creating a symbolic link there
        // takes a privilege (and Wine 8 cannot make one). Its devices and
        // pipes are below.
        {"FIFO with no writer",
         [&] {
             const fs::path fifo = folder / "click.wav";
             EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
             return fifo.string();
         },
         FileReadResult::NotRegularFile},
        {"endless device", [] { return std::string("/dev/zero"); }, FileReadResult::NotRegularFile},
        {"symlink to a regular file",
         [&] {
             Write("target.html", content);
             fs::create_symlink(folder / "target.html", folder / "link.html");
             return (folder / "link.html").string();
         },
         FileReadResult::Read},
        {"symlink to a FIFO",
         [&] {
             EXPECT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
             fs::create_symlink(folder / "pipe", folder / "pipe-link");
             return (folder / "pipe-link").string();
         },
         FileReadResult::NotRegularFile},
        {"dangling symlink",
         [&] {
             fs::create_symlink(folder / "gone", folder / "dangling");
             return (folder / "dangling").string();
         },
         FileReadResult::Missing},
#endif
    };
    for (const Case& c : cases) {
        const std::string path = c.make();
        std::string bytes = "untouched";
        const auto start = std::chrono::steady_clock::now();
        const FileReadResult result = ReadRegularFile(path, bytes);
        // A read that waits for a writer waits for ever; a busy machine
        // (Wine under load) may take a second or two for a plain one.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60)) << c.name;
        EXPECT_EQ(result, c.expected) << c.name;
        if (c.expected != FileReadResult::Read) {
            EXPECT_EQ(bytes, "untouched") << c.name;
        }
    }

    std::string bytes;
    ASSERT_EQ(ReadRegularFile((folder / "page.html").string(), bytes), FileReadResult::Read);
    EXPECT_TRUE(bytes == content) << "the bytes differ from the file's";
#ifndef _WIN32
    ASSERT_EQ(ReadRegularFile((folder / "link.html").string(), bytes), FileReadResult::Read);
    EXPECT_TRUE(bytes == content) << "the bytes differ from the file's";
#endif
    ASSERT_EQ(ReadRegularFile((folder / "empty.html").string(), bytes), FileReadResult::Read);
    EXPECT_EQ(bytes, "");
}

TEST_F(RegularFileTest, TheLimitIsInclusive)
{
    const std::string path = Write("page.html", Content(1000));
    std::string bytes;
    EXPECT_EQ(ReadRegularFile(path, bytes, 999), FileReadResult::TooLarge);
    EXPECT_EQ(bytes, "");
    EXPECT_EQ(ReadRegularFile(path, bytes, 1000), FileReadResult::Read);
    EXPECT_EQ(bytes.size(), 1000u);
}

#ifndef _WIN32
// The name is looked at before the file is opened, but only what was
// opened decides: here a FIFO and a page keep trading places under one
// name, so that some reads find the page by name and open the FIFO. Read
// as a page, the FIFO would give an empty page (or, opened the ordinary
// way, hold the reader until a writer came).
TEST_F(RegularFileTest, AFifoSwappedInAfterTheLookIsStillRefused)
{
    const std::string page = "<p>page</p>\n";
    const fs::path name = folder / "page.html";
    const fs::path other = folder / "other";
    Write("page.html", page);
    ASSERT_EQ(::mkfifo(other.c_str(), 0600), 0);

    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        while (!stop)
            ::renameat2(AT_FDCWD, name.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE);
    });
    int pages = 0, refused = 0, wrong = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (int i = 0; i < 300000 && std::chrono::steady_clock::now() < deadline; ++i) {
        std::string bytes;
        switch (ReadRegularFile(name.string(), bytes)) {
        case FileReadResult::Read: ++(bytes == page ? pages : wrong); break;
        case FileReadResult::NotRegularFile: ++refused; break;
        default: break; // caught in the middle of the exchange
        }
    }
    stop = true;
    swapper.join();
    EXPECT_EQ(wrong, 0) << "reads that gave something else than the page";
    EXPECT_GT(pages, 0);
    EXPECT_GT(refused, 0);
}
#endif

#ifdef _WIN32
// Windows has no FIFOs, but names such as NUL, CON or COM1 are devices,
// \\.\pipe\ names are pipes and \\.\C: is a whole volume. None of them is a
// file to read: NUL would give an empty page, and a read of a pipe whose
// server never writes (or of a serial port) would wait for ever.
TEST_F(RegularFileTest, RefusesDevicesPipesAndVolumesWithoutWaiting)
{
    const std::string pipeName = "\\\\.\\pipe\\tallion-regular-file-" + std::to_string(::getpid());
    const HANDLE server =
        CreateNamedPipeA(pipeName.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 0, 0, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);

    using R = FileReadResult;
    const struct Case {
        const char* name;
        std::string path;
        std::vector<FileReadResult> expected; // any one of them
    } cases[] = {
        // The names Windows keeps for devices are never opened, wherever
        // they stand and whatever follows them.
        {"NUL", "NUL", {R::NotRegularFile}},
        {"NUL in a folder", (folder / "nul").string(), {R::NotRegularFile}},
        {"NUL with an extension", (folder / "NUL.html").string(), {R::NotRegularFile}},
        {"serial port", "COM1", {R::NotRegularFile}},
        {"serial port as a device path", "\\\\.\\COM1", {R::NotRegularFile}},
        {"printer with an extension and blanks", (folder / "lpt9 .wav").string(), {R::NotRegularFile}},
        {"console", "CON", {R::NotRegularFile}},
        {"no device: COM10", (folder / "COM10").string(), {R::Missing}},
        {"no device: CONSOLE.ini", (folder / "CONSOLE.ini").string(), {R::Missing}},
        {"pipe whose server never writes", pipeName, {R::NotRegularFile}},
        {"pipe with no server", "\\\\.\\pipe\\tallion-no-such-pipe", {R::Missing}},
        // Opening a volume takes an administrator on Windows; Wine lets
        // anyone open it.
        {"whole volume", "\\\\.\\C:", {R::NotRegularFile, R::CannotOpen}},
    };
    for (const Case& c : cases) {
        // A read that waits is reported and left behind: nothing here
        // could end a read of a serial port.
        std::promise<std::pair<FileReadResult, std::string>> promise;
        auto outcome = promise.get_future();
        std::thread([path = c.path, promise = std::move(promise)]() mutable {
            std::string bytes = "untouched";
            const FileReadResult result = ReadRegularFile(path, bytes);
            promise.set_value({result, bytes});
        }).detach();
        // A read that waits does so for ever; Wine on a busy machine took
        // over 2 s to open a pipe and be refused.
        if (outcome.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            ADD_FAILURE() << c.name << ": still reading after 60 s";
            continue;
        }
        const auto [result, bytes] = outcome.get();
        EXPECT_TRUE(std::find(c.expected.begin(), c.expected.end(), result) != c.expected.end())
            << c.name << ": result " << static_cast<int>(result);
        EXPECT_EQ(bytes, "untouched") << c.name;
    }
    CloseHandle(server);
}
#endif

} // namespace
