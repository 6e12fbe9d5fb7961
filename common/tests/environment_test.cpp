/*
 * Checks how variable references in a text are replaced by values from the process environment,
 * and how a single variable is looked up. A fixture sets a fixed group of variables before each
 * test and removes them after it, so the expected results do not depend on the machine. Most
 * checks are rows of a table run through one parameterized test, which compares both the expanded
 * text and the report of an unclosed bracket. Rows about percent signs differ between Windows and
 * other systems, so each has its own table.
 */
#include "common/environment.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <ostream>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

using namespace std::string_literals;

namespace {

#ifdef _WIN32
std::wstring Wide(const char* utf8)
{
    // Given -1 as the length, the call counts the terminating null too: "two" gives 4. The buffer
    // needs room for it, and the resize below then takes it off, leaving 3 characters.
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide.data(), length);
    wide.resize(static_cast<std::size_t>(length - 1));
    return wide;
}
#endif

// Values are UTF-8; Windows is given them as UTF-16, since its narrow
// calls would read them in the system's code page.
void SetVariable(const char* name, const char* value)
{
#ifdef _WIN32
    // _wputenv_s with an empty value removes the variable; only the system
    // call keeps one that is set but empty.
    if (*value == '\0')
        SetEnvironmentVariableW(Wide(name).c_str(), L"");
    else
        _wputenv_s(Wide(name).c_str(), Wide(value).c_str());
#else
    ::setenv(name, value, 1);
#endif
}

void UnsetVariable(const char* name)
{
#ifdef _WIN32
    _wputenv_s(Wide(name).c_str(), L"");
    // SetVariable gives an empty value to the system directly, past the C runtime's own copy of
    // the environment, so the removal goes to the system as well. A null value deletes the
    // variable, where L"" would leave it set but empty.
    SetEnvironmentVariableW(Wide(name).c_str(), nullptr);
#else
    ::unsetenv(name);
#endif
}

// The constructor and destructor of the fixture both walk this table, so an entry added here is
// also cleaned up. Two values hold special characters of their own, a '$' reference and a final
// '%', to show what happens to such characters when they come out of a value.
const struct {
    const char* name;
    const char* value;
} VARIABLES[] = {
    {"TALLION_TEST_A", "alpha"},
    {"TALLION_TEST_2", "two"},
    {"TALLION_TEST_EMPTY", ""},
    {"TALLION_TEST_UTF8", "\xC3\xA9t\xC3\xA9"},
    {"TALLION_TEST_DOLLAR", "$TALLION_TEST_A"},
    {"TALLION_TEST_PERCENT", "50%"},
};

class ExpandEnvironmentTest : public testing::Test {
protected:
    ExpandEnvironmentTest()
    {
        for (const auto& variable : VARIABLES)
            SetVariable(variable.name, variable.value);
        // The environment the tests are started from might hold this name.
        UnsetVariable("TALLION_TEST_UNSET");
        // A value that is no text: bytes that are no UTF-8, or on Windows
        // UTF-16 with a surrogate that has no partner.
#ifdef _WIN32
        _wputenv_s(L"TALLION_TEST_NOT_TEXT", L"\xD800t");
#else
        ::setenv("TALLION_TEST_NOT_TEXT", "\xE9t\xE9", 1);
#endif
    }
    // The environment belongs to the process and outlives the fixture, so what is set here would
    // otherwise be seen by later tests.
    ~ExpandEnvironmentTest() override
    {
        for (const auto& variable : VARIABLES)
            UnsetVariable(variable.name);
        // Not part of the table, since its value is set without going through the UTF-8 conversion
        // of SetVariable.
        UnsetVariable("TALLION_TEST_NOT_TEXT");
    }
};

struct ExpandCase {
    // A std::string rather than a char pointer, because one case has a zero byte in the middle;
    // its literals carry the s suffix to keep what follows that byte.
    std::string text;
    std::string expected;
    bool unclosedBracket;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ExpandCase. Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const ExpandCase& c, std::ostream* os)
{
    *os << '"' << c.text << '"';
}

// Adds a parameter to the fixture, so the variables are set afresh for every row.
class ExpandEnvironmentCases : public ExpandEnvironmentTest, public testing::WithParamInterface<ExpandCase> {};

TEST_P(ExpandEnvironmentCases, ReplacesVariablesByTheirValues)
{
    const ExpandCase& c = GetParam();
    // Starts as the opposite of what is expected, so the check below passes only if the call
    // writes the report, also when that is false.
    bool unclosedBracket = !c.unclosedBracket;
    EXPECT_EQ(ExpandEnvironment(c.text, &unclosedBracket), c.expected) << c.text;
    EXPECT_EQ(unclosedBracket, c.unclosedBracket) << c.text;
}

// In "${TALLION_TEST_A-x}" the name ends at '-', where the closing bracket was due: the value goes
// in, "-x}" stays as text and the bracket is reported. With two backslashes before '$', only the
// second is used up, and the first remains. Bytes that are not UTF-8 empty the whole result when
// they are in the text, and then even an open bracket is not reported; in a variable's value they
// empty only that value, hence "[]".
INSTANTIATE_TEST_SUITE_P(Table, ExpandEnvironmentCases,
    testing::Values(
        ExpandCase{"", "", false},
        ExpandCase{"horn.wav", "horn.wav", false},
        // the three ways to write a name
        ExpandCase{"$TALLION_TEST_A", "alpha", false},
        ExpandCase{"${TALLION_TEST_A}", "alpha", false},
        ExpandCase{"$(TALLION_TEST_A)", "alpha", false},
        ExpandCase{"$TALLION_TEST_2", "two", false},
        ExpandCase{"x$TALLION_TEST_A/${TALLION_TEST_2}$(TALLION_TEST_A).wav", "xalpha/twoalpha.wav", false},
        // the longest run of name characters is the name
        ExpandCase{"$TALLION_TEST_Ax", "$TALLION_TEST_Ax", false},
        ExpandCase{"$TALLION_TEST_A.x", "alpha.x", false},
        ExpandCase{"$TALLION_TEST_A-x", "alpha-x", false},
        ExpandCase{"${TALLION_TEST_A}x", "alphax", false},
        // not set: left as written
        ExpandCase{"$TALLION_TEST_UNSET", "$TALLION_TEST_UNSET", false},
        ExpandCase{"${TALLION_TEST_UNSET}", "${TALLION_TEST_UNSET}", false},
        ExpandCase{"$(TALLION_TEST_UNSET)", "$(TALLION_TEST_UNSET)", false},
        // set but empty
        ExpandCase{"[$TALLION_TEST_EMPTY]", "[]", false},
        ExpandCase{"[${TALLION_TEST_EMPTY}]", "[]", false},
        // no name
        ExpandCase{"$", "$", false},
        ExpandCase{"5$", "5$", false},
        ExpandCase{"$$", "$$", false},
        ExpandCase{"$$TALLION_TEST_A", "$alpha", false},
        ExpandCase{"$ x", "$ x", false},
        ExpandCase{"${}", "${}", false},
        ExpandCase{"$()", "$()", false},
        // a backslash before '$' or '%' makes it text and goes
        ExpandCase{"\\$TALLION_TEST_A", "$TALLION_TEST_A", false},
        ExpandCase{"\\\\$TALLION_TEST_A", "\\$TALLION_TEST_A", false},
        ExpandCase{"\\${TALLION_TEST_A}", "${TALLION_TEST_A}", false},
        ExpandCase{"\\%", "%", false},
        ExpandCase{"C:\\sounds\\horn.wav", "C:\\sounds\\horn.wav", false},
        ExpandCase{"end\\", "end\\", false},
        // a bracket not closed: the variable is still replaced
        ExpandCase{"${TALLION_TEST_A", "alpha", true},
        ExpandCase{"$(TALLION_TEST_A", "alpha", true},
        ExpandCase{"${TALLION_TEST_A)", "alpha)", true},
        ExpandCase{"$(TALLION_TEST_A}", "alpha}", true},
        ExpandCase{"${TALLION_TEST_A-x}", "alpha-x}", true},
        ExpandCase{"${TALLION_TEST_UNSET", "${TALLION_TEST_UNSET", true},
        ExpandCase{"${ TALLION_TEST_A}", "${ TALLION_TEST_A}", true},
        ExpandCase{"x${", "x${", true},
        ExpandCase{"$(", "$(", true},
        ExpandCase{"${TALLION_TEST_A}}", "alpha}", false},
        // a value is not expanded again
        ExpandCase{"$TALLION_TEST_DOLLAR", "$TALLION_TEST_A", false},
        // text beyond ASCII, in the text and in a value, comes through
        ExpandCase{"sir\xC3\xA8ne-$TALLION_TEST_A\xE2\x82\xAC", "sir\xC3\xA8ne-alpha\xE2\x82\xAC", false},
        ExpandCase{"$TALLION_TEST_A\xC3\xA9", "alpha\xC3\xA9", false},
        ExpandCase{"$\xC3\xA9", "$\xC3\xA9", false},
        ExpandCase{"\xF0\x9F\x98\x80${TALLION_TEST_UTF8}", "\xF0\x9F\x98\x80\xC3\xA9t\xC3\xA9", false},
        ExpandCase{"a\0$TALLION_TEST_A"s, "a\0alpha"s, false},
        // not UTF-8
        ExpandCase{"[$TALLION_TEST_NOT_TEXT]", "[]", false},
        ExpandCase{"horn\xA9.wav $TALLION_TEST_A", "", false},
        ExpandCase{"\xE0\x80\xAF", "", false},
        ExpandCase{"${TALLION_TEST_A\xA9", "", false},
        ExpandCase{"$TALLION_TEST_PERCENT", "50%", false}));

#ifdef _WIN32
// A '%' that closes one name does not open the next: in the last row the second '%' ends the name,
// giving "50%", and the third is left over as text, giving "50%%".
INSTANTIATE_TEST_SUITE_P(PercentNames, ExpandEnvironmentCases,
    testing::Values(
        ExpandCase{"%TALLION_TEST_A%", "alpha", false},
        ExpandCase{"%TALLION_TEST_A%%TALLION_TEST_2%", "alphatwo", false},
        ExpandCase{"%TALLION_TEST_UNSET%", "%TALLION_TEST_UNSET%", false},
        ExpandCase{"[%TALLION_TEST_EMPTY%]", "[]", false},
        ExpandCase{"\\%TALLION_TEST_A%", "%TALLION_TEST_A%", false},
        // a lone '%' is text, and not reported
        ExpandCase{"%TALLION_TEST_A", "alpha", false},
        ExpandCase{"100%", "100%", false},
        ExpandCase{"%%", "%%", false},
        ExpandCase{"%TALLION_TEST_PERCENT%%", "50%%", false}));
#else
// A backslash before '%' is still removed here, so the last row gives the same result as on
// Windows.
INSTANTIATE_TEST_SUITE_P(PercentIsText, ExpandEnvironmentCases,
    testing::Values(
        ExpandCase{"%TALLION_TEST_A%", "%TALLION_TEST_A%", false},
        ExpandCase{"100%", "100%", false},
        ExpandCase{"\\%TALLION_TEST_A%", "%TALLION_TEST_A%", false}));
#endif

TEST_F(ExpandEnvironmentTest, TheReportIsOptional)
{
    // The bracket is open, so there is something to report and nowhere to put it.
    EXPECT_EQ(ExpandEnvironment("${TALLION_TEST_A"), "alpha");
    EXPECT_EQ(ExpandEnvironment("$TALLION_TEST_A"), "alpha");
}

TEST_F(ExpandEnvironmentTest, LooksVariablesUp)
{
    EXPECT_EQ(EnvironmentValue("TALLION_TEST_A"), std::optional<std::string>("alpha"));
    // Set but empty differs from not set, which gives nullopt; expansion relies on the same
    // difference, turning the first into nothing and leaving the second as written.
    EXPECT_EQ(EnvironmentValue("TALLION_TEST_EMPTY"), std::optional<std::string>(""));
    EXPECT_EQ(EnvironmentValue("TALLION_TEST_UTF8"), std::optional<std::string>("\xC3\xA9t\xC3\xA9"));
    EXPECT_EQ(EnvironmentValue("TALLION_TEST_UNSET"), std::nullopt);
}

} // namespace
