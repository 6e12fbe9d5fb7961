#include "web/page_text.h"

#include "tests/support/web_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using namespace std::string_literals;

struct LineEndCase {
    const char* name;
    std::string file;
    std::string text;
};

class PageTextForm : public ::testing::TestWithParam<LineEndCase> {};

TEST_P(PageTextForm, EveryLineEndsInCrLf)
{
    EXPECT_EQ(ToPageText(GetParam().file), GetParam().text);
}

const std::string BOM = "\xEF\xBB\xBF";

INSTANTIATE_TEST_SUITE_P(
    Files, PageTextForm,
    ::testing::Values(
        LineEndCase{"Empty", "", ""},
        LineEndCase{"CrLf", "one\r\ntwo\r\n", "one\r\ntwo\r\n"},
        LineEndCase{"Lf", "one\ntwo\n", "one\r\ntwo\r\n"},
        LineEndCase{"Cr", "one\rtwo\r", "one\r\ntwo\r\n"},
        LineEndCase{"NoFinalLineEnd", "one\ntwo", "one\r\ntwo\r\n"},
        LineEndCase{"SingleLineNoEnd", "x", "x\r\n"},
        LineEndCase{"OnlyALineEnd", "\n", "\r\n"},
        LineEndCase{"EmptyLinesKept", "a\n\n\r\n\rb", "a\r\n\r\n\r\n\r\nb\r\n"},
        // LF then CR is two line ends, not one.
        LineEndCase{"LfCr", "a\n\rb", "a\r\n\r\nb\r\n"},
        LineEndCase{"Mixed", "a\r\nb\nc\rd", "a\r\nb\r\nc\r\nd\r\n"},
        LineEndCase{"ByteOrderMarkKept", BOM + "<p>\n", BOM + "<p>\r\n"},
        LineEndCase{"BytesOutsideAsciiKept", "caf\xC3\xA9 \xE9\xFF\x00z\n"s, "caf\xC3\xA9 \xE9\xFF\x00z\r\n"s}),
    [](const ::testing::TestParamInfo<LineEndCase>& p) { return std::string(p.param.name); });

TEST(ReadPageText, ReadsTheFileInPageTextForm)
{
    TempWorkingDirectory dir;
    dir.Write("page.html", BOM + "a\nb");
    std::string text = "old";
    ASSERT_TRUE(ReadPageText("page.html", text));
    EXPECT_EQ(text, BOM + "a\r\nb\r\n");
}

TEST(ReadPageText, MissingFileOrFolderIsNoPageAndLeavesTheTextAlone)
{
    TempWorkingDirectory dir;
    std::filesystem::create_directory("folder.html");
    for (const char* name : {"missing.html", "folder.html"}) {
        std::string text = "kept";
        EXPECT_FALSE(ReadPageText(name, text)) << name;
        EXPECT_EQ(text, "kept") << name;
    }
}

#ifndef _WIN32
// A page name that is no regular file gives no page, at once: a FIFO would
// block the reading worker until a writer comes, a device may never end.
TEST(ReadPageText, FifoOrDeviceIsNoPage)
{
    TempWorkingDirectory dir;
    ASSERT_EQ(mkfifo("fifo.html", 0600), 0);
    std::filesystem::create_symlink("/dev/null", "device.html");
    for (const char* name : {"fifo.html", "device.html"}) {
        auto reading = std::async(std::launch::async, [name] {
            std::string text = "kept";
            return ReadPageText(name, text) ? std::string("a page: ") + text : text;
        });
        // A read that waits does so for ever: the limit only ends the test
        // sooner than a hang, and leaves a busy machine all the time it needs.
        if (reading.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            ADD_FAILURE() << name << ": still reading after 60 s";
            // A writer that comes and goes lets the blocked reader finish.
            const int writer = open(name, O_WRONLY | O_NONBLOCK);
            if (writer >= 0)
                close(writer);
        }
        EXPECT_EQ(reading.get(), "kept") << name;
    }
}
#else
// Windows has no FIFOs, but a device answers to NUL in every folder, and a
// pipe whose server never writes would block the reading worker for ever.
TEST(ReadPageText, DeviceOrPipeIsNoPage)
{
    TempWorkingDirectory dir;
    const std::string pipe = "\\\\.\\pipe\\tallion-page-" + std::to_string(getpid());
    const HANDLE server =
        CreateNamedPipeA(pipe.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 0, 0, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    for (const std::string& name : {std::string("NUL"), std::string("nul.html"), pipe}) {
        auto reading = std::async(std::launch::async, [name] {
            std::string text = "kept";
            return ReadPageText(name, text) ? std::string("a page: ") + text : text;
        });
        // A read that waits does so for ever: the limit only ends the test
        // sooner than a hang, and leaves a busy machine all the time it needs.
        if (reading.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            ADD_FAILURE() << name << ": still reading after 60 s";
            // The server letting go ends a read of its pipe.
            DisconnectNamedPipe(server);
        }
        EXPECT_EQ(reading.get(), "kept") << name;
    }
    CloseHandle(server);
}
#endif

struct ReplaceCase {
    const char* name;
    std::string page;
    std::vector<Replacement> replacements;
    std::string result;
};

class Placeholders : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(Placeholders, AreReplacedInOrderWithoutRescanning)
{
    EXPECT_EQ(ReplacePlaceholders(GetParam().page, GetParam().replacements), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Placeholders,
    ::testing::Values(
        ReplaceCase{"ThreeTimes", "<!var scorea>-<!var scorea>-<!var scorea>", {{"<!var scorea>", "7"}}, "7-7-7"},
        ReplaceCase{"Adjacent", "<!var scorea><!var scorea>", {{"<!var scorea>", "12"}}, "1212"},
        ReplaceCase{"NotPresent", "plain text", {{"<!var scorea>", "7"}}, "plain text"},
        ReplaceCase{"OtherLetterCaseOrSpacingStays",
                    "<!VAR scorea> <!var ScoreA> <!var  scorea> <!var scorea > <!var scorea",
                    {{"<!var scorea>", "7"}},
                    "<!VAR scorea> <!var ScoreA> <!var  scorea> <!var scorea > <!var scorea"},
        // The inserted text holds its own placeholder: not searched again.
        ReplaceCase{"InsertedTextNotRescannedByItsOwnPlaceholder", "[x]", {{"x", "xx"}}, "[xx]"},
        // Inserted text that looks like a later placeholder stays as it is.
        ReplaceCase{"InsertedTextNotRescannedByALaterPlaceholder",
                    "<!var scorea>|<!var scoreb>",
                    {{"<!var scorea>", "<!var scoreb>"}, {"<!var scoreb>", "2"}},
                    "<!var scoreb>|2"},
        // The placeholders are taken in the order given: the first one
        // consumes the shared letters.
        ReplaceCase{"TableOrder", "abc", {{"bc", "1"}, {"ab", "2"}}, "a1"},
        // Placeholders with one lead byte where one begins another: the
        // first in order wins wherever both match, whichever is longer.
        ReplaceCase{"ShorterFirstWins", "<!var ab>|<!var a", {{"<!var a", "1"}, {"<!var ab>", "2"}}, "1b>|1"},
        ReplaceCase{"LongerFirstWins", "<!var ab>|<!var a", {{"<!var ab>", "2"}, {"<!var a", "1"}}, "2|1"},
        // A placeholder holding its own lead byte again can start inside
        // another's occurrence.
        ReplaceCase{"LeadByteInsideAPlaceholder", "<a<<", {{"<a<", "X"}, {"<", "Y"}}, "XY"},
        ReplaceCase{"LeadByteInsideALaterPlaceholder", "<a<<", {{"<", "Y"}, {"<a<", "X"}}, "YaYY"},
        // Later placeholders are found between, before and after the
        // insertions of earlier ones.
        ReplaceCase{"Interleaved", "b<a>b<b><a><b>x<a>",
                    {{"<a>", "A"}, {"<b>", "B"}, {"b", "_"}}, "_A_BABxA"},
        // The scan goes on after the inserted text, even an empty one, so
        // the text around it forms no new placeholder.
        ReplaceCase{"NoPlaceholderFormedAroundAnInsertion", "<!var sco<!var scorea>rea>",
                    {{"<!var scorea>", ""}}, "<!var scorea>"}),
    [](const ::testing::TestParamInfo<ReplaceCase>& p) { return std::string(p.param.name); });

TEST(FrameResponse, IsTheOneHeaderFollowedByTheBody)
{
    EXPECT_EQ(FrameResponse("<p>\r\n"), "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 5\r\n\r\n<p>\r\n");
    EXPECT_EQ(FrameResponse(""), "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 0\r\n\r\n");
}

} // namespace
