/*
 * Checks how IPv4 addresses are gathered into a list, first from fixed tables and then from the
 * machine that runs the test. The table cases feed AppendLocalAddress one address at a time, so
 * order, duplicates and the loopback rule are checked with known input. The live test calls
 * GetLocalAddresses twice and builds the expected filtered list from the unfiltered one.
 */
#include "web/local_addresses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

namespace {

struct FilterCase {
    const char* name;
    std::vector<std::string> before;
    std::vector<std::string> found;
    bool skipLoopback;
    std::vector<std::string> after;
};

class LoopbackRule : public ::testing::TestWithParam<FilterCase> {};

TEST_P(LoopbackRule, SkipsOnlyTheExactLoopbackTextAndAppends)
{
    std::vector<std::string> list = GetParam().before;
    for (const std::string& address : GetParam().found)
        AppendLocalAddress(list, address, GetParam().skipLoopback);
    EXPECT_EQ(list, GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, LoopbackRule,
    ::testing::Values(
        FilterCase{"OneInterface", {}, {"127.0.0.1", "192.168.1.20"}, true, {"192.168.1.20"}},
        FilterCase{"LoopbackKeptWhenNotSkipped", {}, {"127.0.0.1", "192.168.1.20"}, false,
                   {"127.0.0.1", "192.168.1.20"}},
        FilterCase{"OnlyLoopback", {}, {"127.0.0.1"}, true, {}},
        FilterCase{"OtherLoopbackAddressesStay", {}, {"127.0.0.2", "127.0.1.1", "127.0.0.10"}, true,
                   {"127.0.0.2", "127.0.1.1", "127.0.0.10"}},
        FilterCase{"SystemOrderAndDuplicatesKept", {}, {"10.0.0.9", "127.0.0.1", "10.0.0.2", "10.0.0.9"}, true,
                   {"10.0.0.9", "10.0.0.2", "10.0.0.9"}},
        FilterCase{"AppendsAfterExistingEntries", {"earlier", "127.0.0.1"}, {"127.0.0.1", "10.1.2.3"}, true,
                   {"earlier", "127.0.0.1", "10.1.2.3"}}),
    [](const ::testing::TestParamInfo<FilterCase>& p) { return std::string(p.param.name); });

// The machine's own addresses: every test machine has the loopback
// interface, whatever else it has.
TEST(GetLocalAddresses, ListsThisMachinesAddressesInDottedForm)
{
    std::vector<std::string> all;
    ASSERT_EQ(GetLocalAddresses(all, false), "");
    EXPECT_NE(std::find(all.begin(), all.end(), "127.0.0.1"), all.end());
    // Each of the four parts must be 0 to 255 without a leading zero, so 256 and 01 both fail.
    const std::regex dotted(R"((25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)(\.(25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)){3})");
    for (const std::string& address : all)
        EXPECT_TRUE(std::regex_match(address, dotted)) << address;

    // Both calls must see the same addresses in the same order, because the first result is the
    // measure for the second.
    std::vector<std::string> withoutLoopback{"already", "there"};
    ASSERT_EQ(GetLocalAddresses(withoutLoopback, true), "");
    std::vector<std::string> expected{"already", "there"};
    for (const std::string& address : all)
        if (address != "127.0.0.1")
            expected.push_back(address);
    EXPECT_EQ(withoutLoopback, expected);
}

} // namespace
