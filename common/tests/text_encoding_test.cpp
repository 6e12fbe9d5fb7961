/*
 * Feeds byte strings to `DecodeText` and `IsValidUtf8` and compares the answers with fixed tables.
 * A table row is one test case: GoogleTest runs the fixture's test body once per row, and the
 * row's name labels a failure. The decoding rows are split by the byte order mark they start with,
 * since the mark decides how the rest is read: without one, bytes that are not UTF-8 are expected
 * back as Latin-1, while after one malformed input is expected to give an empty string. The rows
 * share no state, so their order does not matter.
 */
#include "common/text_encoding.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

using namespace std::string_literals;

namespace {

// Shows bytes, NULs and all, when a case fails.
std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (const char c : bytes) {
        // Plain char may be signed: 0xE9 would then be -23, and shifting it right by 4 would give
        // a negative index into the digits.
        const auto byte = static_cast<unsigned char>(c);
        // The high half picks the first digit, the low half the second: 0xE9 gives index 14, then
        // 9, so "E9 ".
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
        text += ' ';
    }
    return text;
}

// The strings are built from literals with the `s` suffix, which takes the length from the
// literal. Converted from a plain `const char*`, a case such as "z\0y\0" would end at its first
// NUL and test only "z".
struct DecodeCase {
    const char* name;
    std::string bytes;
    std::string expected;
};

// GoogleTest finds this overload through the namespace of its argument, so it has to stay in the
// same one as the struct. It shows a parameter by its name instead of by its raw contents.
void PrintTo(const DecodeCase& c, std::ostream* os)
{
    *os << c.name;
}

// Empty because it only ties the parameter type to the test; the four decoding tables below all
// instantiate this one fixture.
class DecodeTextTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTextTest, GivesTheUtf8Text)
{
    const DecodeCase& c = GetParam();
    // Both sides go through `Hex`, so a mismatch prints readable bytes. Nothing is lost by it:
    // each byte becomes exactly three characters, so the texts are equal only when the bytes are.
    EXPECT_EQ(Hex(DecodeText(c.bytes)), Hex(c.expected)) << c.name;
}

// A letter right after a hex escape is one from g to z, which the escape
// cannot take for one of its digits.
INSTANTIATE_TEST_SUITE_P(WithoutMark, DecodeTextTest,
    testing::Values(
        DecodeCase{"nothing", ""s, ""s},
        DecodeCase{"ASCII", "siren=horn.wav\r\n"s, "siren=horn.wav\r\n"s},
        DecodeCase{"UTF-8", "sir\xC3\xA8ne=\xE2\x82\xAC\xF0\x9F\x98\x80"s,
                   "sir\xC3\xA8ne=\xE2\x82\xAC\xF0\x9F\x98\x80"s},
        DecodeCase{"highest character", "\xF4\x8F\xBF\xBF"s, "\xF4\x8F\xBF\xBF"s},
        DecodeCase{"NULs kept", "z\0y\0"s, "z\0y\0"s},
        DecodeCase{"NULs and a character", "\0\0\0\xC3\xA9"s, "\0\0\0\xC3\xA9"s},
        DecodeCase{"Latin-1", "sir\xE8ne"s, "sir\xC3\xA8ne"s},
        DecodeCase{"Latin-1 control range", "\x80\x9F"s, "\xC2\x80\xC2\x9F"s},
        DecodeCase{"UTF-8 and one stray byte make Latin-1", "\xC3\xA9\xE9"s, "\xC3\x83\xC2\xA9\xC3\xA9"s},
        DecodeCase{"sequence cut short at the end", "z\xC3"s, "z\xC3\x83"s},
        DecodeCase{"sequence cut short by ASCII", "\xE2\x82z"s, "\xC3\xA2\xC2\x82z"s},
        DecodeCase{"two-byte overlong", "\xC0\xAF"s, "\xC3\x80\xC2\xAF"s},
        DecodeCase{"lead byte beyond Unicode", "\xF5\x80\x80\x80"s, "\xC3\xB5\xC2\x80\xC2\x80\xC2\x80"s},
        DecodeCase{"five-byte form", "\xF8\x88\x80\x80\x80"s, "\xC3\xB8\xC2\x88\xC2\x80\xC2\x80\xC2\x80"s},
        // A well-formed sequence for what is no character: meant as UTF-8,
        // so not read as Latin-1 either.
        DecodeCase{"surrogate in UTF-8", "siren=\xED\xA0\x80"s, ""s},
        DecodeCase{"surrogate pair in UTF-8", "\xED\xA0\xBD\xED\xB8\x80"s, ""s},
        DecodeCase{"beyond U+10FFFF in UTF-8", "\xF4\x90\x80\x80"s, ""s},
        // ... unless some byte is no UTF-8 at all.
        DecodeCase{"surrogate and a stray byte", "\xED\xA0\x80\xE9"s, "\xC3\xAD\xC2\xA0\xC2\x80\xC3\xA9"s},
        // Overlong forms are how a '/' or a NUL slips past a check on the
        // bytes; they are no UTF-8.
        DecodeCase{"three-byte overlong", "\xE0\x80\xAF"s, "\xC3\xA0\xC2\x80\xC2\xAF"s},
        DecodeCase{"four-byte overlong", "\xF0\x80\x80\x80"s, "\xC3\xB0\xC2\x80\xC2\x80\xC2\x80"s},
        DecodeCase{"overlong surrogate", "\xF0\x8D\xA0\x80"s, "\xC3\xB0\xC2\x8D\xC2\xA0\xC2\x80"s},
        // A whole file is never the start of a longer one: a few bytes that
        // begin a mark or a sequence are read like any others.
        DecodeCase{"one Latin-1 byte", "\xE9"s, "\xC3\xA9"s},
        DecodeCase{"NUL and a cut sequence", "\0\xE2\x82"s, "\0\xC3\xA2\xC2\x82"s},
        DecodeCase{"one NUL", "\0"s, "\0"s},
        DecodeCase{"start of UTF-8's mark", "\xEF\xBB"s, "\xC3\xAF\xC2\xBB"s},
        DecodeCase{"start of UTF-16's mark", "\xFE"s, "\xC3\xBE"s},
        DecodeCase{"start of UTF-32's mark", "\0\0\xFE"s, "\0\0\xC3\xBE"s},
        DecodeCase{"start of UTF-8's mark, then text", "\xEF\xBBz"s, "\xC3\xAF\xC2\xBBz"s},
        DecodeCase{"start of UTF-32's mark, then text", "\0\0\xFEz"s, "\0\0\xC3\xBEz"s}));

// The mark settles the encoding, so the Latin-1 fallback is off: "sir\xE8ne" is converted when it
// stands alone but gives nothing here. Only one mark at the very start is removed; a later EF BB
// BF is an ordinary U+FEFF and stays in the text.
INSTANTIATE_TEST_SUITE_P(Utf8Mark, DecodeTextTest,
    testing::Values(
        DecodeCase{"mark only", "\xEF\xBB\xBF"s, ""s},
        DecodeCase{"mark dropped", "\xEF\xBB\xBFsir\xC3\xA8ne"s, "sir\xC3\xA8ne"s},
        DecodeCase{"second mark kept", "\xEF\xBB\xBF\xEF\xBB\xBFz"s, "\xEF\xBB\xBFz"s},
        DecodeCase{"mark further on kept", "z\xEF\xBB\xBFy"s, "z\xEF\xBB\xBFy"s},
        DecodeCase{"no Latin-1 after the mark", "\xEF\xBB\xBFsir\xE8ne"s, ""s},
        DecodeCase{"no overlong after the mark", "\xEF\xBB\xBF\xE0\x80\xAF"s, ""s},
        DecodeCase{"no surrogate after the mark", "\xEF\xBB\xBF\xED\xA0\x80"s, ""s}));

// The pair rows spell the byte 3D as '='. Little-endian 3D D8 00 DE is the units D83D DE00, so
// 0x10000 + (0x3D << 10) + 0x200 = U+1F600, or F0 9F 98 80 in UTF-8. One bad unit or a leftover
// byte voids the whole text: "z\0y" after the mark does not give "z".
INSTANTIATE_TEST_SUITE_P(Utf16Mark, DecodeTextTest,
    testing::Values(
        DecodeCase{"little-endian", "\xFF\xFEw\0=\0\xE9\0\r\0\n\0"s, "w=\xC3\xA9\r\n"s},
        DecodeCase{"big-endian", "\xFE\xFF\0w\0=\0\xE9"s, "w=\xC3\xA9"s},
        DecodeCase{"little-endian mark only", "\xFF\xFE"s, ""s},
        DecodeCase{"big-endian mark only", "\xFE\xFF"s, ""s},
        DecodeCase{"NUL kept", "\xFF\xFEz\0\0\0"s, "z\0"s},
        DecodeCase{"little-endian pair", "\xFF\xFE=\xD8\0\xDE"s, "\xF0\x9F\x98\x80"s},
        DecodeCase{"big-endian pair", "\xFE\xFF\xD8=\xDE\0"s, "\xF0\x9F\x98\x80"s},
        DecodeCase{"U+FFFF kept", "\xFF\xFE\xFF\xFF"s, "\xEF\xBF\xBF"s},
        DecodeCase{"mark further on kept", "\xFF\xFEz\0\xFF\xFE"s, "z\xEF\xBB\xBF"s},
        DecodeCase{"odd length", "\xFF\xFEz\0y"s, ""s},
        DecodeCase{"mark and one byte", "\xFE\xFFz"s, ""s},
        DecodeCase{"high surrogate at the end", "\xFF\xFEz\0\0\xD8"s, ""s},
        DecodeCase{"high surrogate before a letter", "\xFF\xFE\0\xD8z\0"s, ""s},
        DecodeCase{"low surrogate alone", "\xFE\xFF\xDC\0"s, ""s},
        DecodeCase{"pair the wrong way round", "\xFF\xFE\0\xDE=\xD8"s, ""s}));

// FF FE 00 00 is UTF-32's mark; UTF-16 text starting with a NUL character
// cannot be told from it.
INSTANTIATE_TEST_SUITE_P(Utf32Mark, DecodeTextTest,
    testing::Values(
        DecodeCase{"little-endian", "\xFF\xFE\0\0z\0\0\0\xE9\0\0\0"s, "z\xC3\xA9"s},
        DecodeCase{"big-endian", "\0\0\xFE\xFF\0\0\0z\0\x01\xF6\0"s, "z\xF0\x9F\x98\x80"s},
        DecodeCase{"little-endian mark only", "\xFF\xFE\0\0"s, ""s},
        DecodeCase{"big-endian mark only", "\0\0\xFE\xFF"s, ""s},
        DecodeCase{"NUL kept", "\xFF\xFE\0\0\0\0\0\0"s, "\0"s},
        DecodeCase{"little-endian, beyond the pair", "\xFF\xFE\0\0\0\xF6\x01\0"s, "\xF0\x9F\x98\x80"s},
        DecodeCase{"highest character", "\0\0\xFE\xFF\0\x10\xFF\xFF"s, "\xF4\x8F\xBF\xBF"s},
        DecodeCase{"beyond U+10FFFF", "\xFF\xFE\0\0\0\0\x11\0"s, ""s},
        DecodeCase{"all bits set", "\0\0\xFE\xFF\xFF\xFF\xFF\xFF"s, ""s},
        DecodeCase{"surrogate", "\xFF\xFE\0\0\0\xD8\0\0"s, ""s},
        DecodeCase{"two bytes left over", "\xFF\xFE\0\0z\0"s, ""s},
        DecodeCase{"three bytes left over", "\0\0\xFE\xFF\0\0\0z\0\0\0"s, ""s},
        DecodeCase{"start of the mark", "\xFF\xFE\0"s, ""s}));

struct ValidityCase {
    const char* name;
    std::string bytes;
    bool valid;
};

void PrintTo(const ValidityCase& c, std::ostream* os)
{
    *os << c.name;
}

// A fixture of its own, because `TestWithParam` carries a single parameter type and these rows
// expect a bool, not a text.
class IsValidUtf8Test : public testing::TestWithParam<ValidityCase> {};

TEST_P(IsValidUtf8Test, KnowsUtf8)
{
    // A failed comparison shows just two bools, so the name is added to tell which row it was.
    EXPECT_EQ(IsValidUtf8(GetParam().bytes), GetParam().valid) << GetParam().name;
}

// Rows sit on both sides of each limit. E0 A0 80 is U+0800, the lowest character that needs three
// bytes; E0 9F BF would be U+07FF, which fits in two, so it is overlong. Likewise ED 9F BF is
// U+D7FF and EE 80 80 is U+E000, with the refused surrogates between them, and F4 8F BF BF is
// U+10FFFF, one below the refused F4 90 80 80.
INSTANTIATE_TEST_SUITE_P(Table, IsValidUtf8Test,
    testing::Values(
        ValidityCase{"nothing", ""s, true},
        ValidityCase{"ASCII and NUL", "a\0z"s, true},
        ValidityCase{"each length", "\xC2\x80\xE0\xA0\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"s, true},
        ValidityCase{"last before the surrogates", "\xED\x9F\xBF"s, true},
        ValidityCase{"first after the surrogates", "\xEE\x80\x80"s, true},
        ValidityCase{"stray continuation", "a\xA9"s, false},
        ValidityCase{"cut short", "\xE2\x82"s, false},
        ValidityCase{"two-byte overlong", "\xC1\xBF"s, false},
        ValidityCase{"three-byte overlong", "\xE0\x9F\xBF"s, false},
        ValidityCase{"four-byte overlong", "\xF0\x8F\xBF\xBF"s, false},
        ValidityCase{"surrogate", "\xED\xA0\x80"s, false},
        ValidityCase{"last surrogate", "\xED\xBF\xBF"s, false},
        ValidityCase{"beyond U+10FFFF", "\xF4\x90\x80\x80"s, false},
        ValidityCase{"lead byte F5", "\xF5\x80\x80\x80"s, false},
        ValidityCase{"byte FF", "\xFF"s, false}));

} // namespace
