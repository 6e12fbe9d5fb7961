// The access rules of the controlpin setting, with a clock and a random
// source of the test's own.
#include "web/access_control.h"

#include "web/random_source.h"
#include "web/tests/access_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>

namespace {

// --- wrong PINs per address ----------------------------------------------------

struct Step {
    std::int64_t at; // milliseconds of the injected clock
    char what;       // 'f' a wrong PIN, 's' the right one, 'w' ask how long to wait
    std::int64_t wait = 0;
};

struct LimiterCase {
    const char* name;
    std::vector<Step> steps;
};

TEST(FailureLimiterTest, LocksAnAddressOutAfterFiveWrongPinsForAMinute)
{
    const LimiterCase cases[] = {
        {"four wrong PINs leave it open",
         {{0, 'f'}, {10, 'f'}, {20, 'f'}, {30, 'f'}, {40, 'w', 0}}},
        {"the fifth locks it for 60 s, to the millisecond",
         {{0, 'f'}, {1, 'f'}, {2, 'f'}, {3, 'f'}, {1000, 'f'}, {1000, 'w', 60000}, {31000, 'w', 30000},
          {60999, 'w', 1}, {61000, 'w', 0}}},
        {"wrong PINs during the wait neither count nor lengthen it",
         {{0, 'f'}, {0, 'f'}, {0, 'f'}, {0, 'f'}, {0, 'f'}, {100, 'f'}, {59000, 'f'}, {59999, 'w', 1},
          {60000, 'w', 0}}},
        {"after the wait, five fresh tries",
         {{0, 'f'}, {0, 'f'}, {0, 'f'}, {0, 'f'}, {0, 'f'}, {60000, 'w', 0}, {60001, 'f'}, {60002, 'f'},
          {60003, 'f'}, {60004, 'f'}, {60005, 'w', 0}, {60006, 'f'}, {60006, 'w', 60000}}},
        {"the right PIN clears the count",
         {{0, 'f'}, {0, 'f'}, {0, 'f'}, {0, 'f'}, {5, 's'}, {6, 'f'}, {6, 'f'}, {6, 'f'}, {6, 'f'},
          {7, 'w', 0}, {8, 'f'}, {8, 'w', 60000}}},
        {"wrong PINs far apart still add up",
         {{0, 'f'}, {3600000, 'f'}, {7200000, 'f'}, {10800000, 'f'}, {14400000, 'f'}, {14400000, 'w', 60000}}},
        {"a clock that starts below zero",
         {{-60000, 'f'}, {-60000, 'f'}, {-60000, 'f'}, {-60000, 'f'}, {-60000, 'f'}, {-1, 'w', 1},
          {0, 'w', 0}}},
    };
    for (const LimiterCase& c : cases) {
        std::int64_t now = 0;
        FailureLimiter limiter([&now] { return now; });
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            now = step.at;
            if (step.what == 'f')
                limiter.RecordFailure("192.0.2.7");
            else if (step.what == 's')
                limiter.RecordSuccess("192.0.2.7");
            else
                EXPECT_EQ(limiter.WaitFor("192.0.2.7"), step.wait) << c.name << ", step " << i;
            // The address's neighbour never pays for it.
            EXPECT_EQ(limiter.WaitFor("192.0.2.8"), 0) << c.name << ", step " << i;
        }
    }
}

TEST(FailureLimiterTest, AFloodOfAddressesKeepsTheTableBoundedAndPushesOutTheOldest)
{
    std::int64_t now = 0;
    FailureLimiter limiter([&now] { return now; });
    for (int i = 0; i < FailureLimiter::MAX_FAILURES; ++i)
        limiter.RecordFailure("10.0.0.1");
    ASSERT_EQ(limiter.WaitFor("10.0.0.1"), FailureLimiter::LOCKOUT_MS);

    // Room for the locked address and 255 more: it stays locked.
    for (std::size_t i = 1; i < FailureLimiter::ADDRESS_CAPACITY; ++i) {
        now = static_cast<std::int64_t>(i);
        limiter.RecordFailure("10.1." + std::to_string(i / 256) + "." + std::to_string(i % 256));
    }
    EXPECT_EQ(limiter.Size(), FailureLimiter::ADDRESS_CAPACITY);
    EXPECT_GT(limiter.WaitFor("10.0.0.1"), 0);

    // Ten thousand more: the table stays at its bound, and the locked
    // address, whose wrong PIN is the oldest, goes first.
    for (int i = 0; i < 10000; ++i) {
        now = 1000 + i;
        limiter.RecordFailure("10.2." + std::to_string(i / 256) + "." + std::to_string(i % 256));
        ASSERT_LE(limiter.Size(), FailureLimiter::ADDRESS_CAPACITY);
    }
    EXPECT_EQ(limiter.WaitFor("10.0.0.1"), 0);
    // The newest still count: four more wrong PINs lock the last one out.
    for (int i = 0; i < FailureLimiter::MAX_FAILURES - 1; ++i)
        limiter.RecordFailure("10.2.39.15");
    EXPECT_EQ(limiter.WaitFor("10.2.39.15"), FailureLimiter::LOCKOUT_MS);
}

// --- tokens ------------------------------------------------------------------

// Random bytes that are a counter: each token differs from the last in a
// known way.
RandomSource CountingSource(std::uint32_t& counter)
{
    return [&counter](unsigned char* data, std::size_t size) {
        std::memset(data, 0xA5, size);
        ++counter;
        std::memcpy(data, &counter, sizeof counter);
        return true;
    };
}

std::string Altered(std::string token, std::size_t at)
{
    token[at] = token[at] == '0' ? '1' : '0';
    return token;
}

TEST(TokenStoreTest, OnlyTheTokensHandedOutInThisRunAreValid)
{
    TokenStore store(FillFromSystemRandom);
    const std::optional<std::string> token = store.Issue();
    ASSERT_TRUE(token);
    ASSERT_EQ(token->size(), 2 * TokenStore::TOKEN_BYTES);
    EXPECT_TRUE(store.IsValid(*token));

    std::string upper = *token;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(store.IsValid(upper)) << "the same bytes in capitals";

    TokenStore otherRun(FillFromSystemRandom);
    const std::optional<std::string> otherToken = otherRun.Issue();
    ASSERT_TRUE(otherToken);

    const std::string rejected[] = {
        "",
        std::string(64, '0'),
        std::string(64, 'f'),
        Altered(*token, 0),
        Altered(*token, 31),
        Altered(*token, 63),
        token->substr(0, 63),
        *token + "0",
        token->substr(0, 32),
        " " + *token,
        *otherToken, // another run of the program
    };
    for (const std::string& forged : rejected)
        EXPECT_FALSE(store.IsValid(forged)) << "\"" << forged << "\"";
    EXPECT_FALSE(otherRun.IsValid(*token));
}

TEST(TokenStoreTest, TokensFromTheSystemAreDistinct)
{
    TokenStore store(FillFromSystemRandom);
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::optional<std::string> token = store.Issue();
        ASSERT_TRUE(token);
        EXPECT_TRUE(seen.insert(*token).second) << *token;
    }
    for (const std::string& token : seen)
        EXPECT_TRUE(store.IsValid(token));
}

TEST(TokenStoreTest, AFailingRandomSourceGivesNoToken)
{
    // The source writes predictable bytes and then says it failed: they
    // must not become a token.
    TokenStore store([](unsigned char* data, std::size_t size) {
        std::memset(data, 0, size);
        return false;
    });
    EXPECT_FALSE(store.Issue());
    EXPECT_FALSE(store.IsValid(std::string(64, '0')));

    TokenStore noSource{RandomSource()};
    EXPECT_FALSE(noSource.Issue());
}

TEST(TokenStoreTest, TheOldestTokenLapsesOnceTheStoreIsFull)
{
    std::uint32_t counter = 0;
    TokenStore store(CountingSource(counter));
    std::vector<std::string> issued;
    for (std::size_t i = 0; i < TokenStore::TOKEN_CAPACITY; ++i)
        issued.push_back(*store.Issue());
    for (const std::string& token : issued)
        ASSERT_TRUE(store.IsValid(token));

    const std::string newest = *store.Issue();
    EXPECT_TRUE(store.IsValid(newest));
    EXPECT_FALSE(store.IsValid(issued[0]));
    EXPECT_TRUE(store.IsValid(issued[1]));
    EXPECT_TRUE(store.IsValid(issued.back()));
}

// --- the one question per request -------------------------------------------------

const std::string PIN = "73915062";

class AccessControlTest : public ::testing::Test {
protected:
    AccessControlTest() : access([this] { return now; }, FillFromSystemRandom) {}

    static WebRequestInfo Request(const char* method, const char* uri, const char* peer = "192.0.2.10")
    {
        WebRequestInfo info;
        info.method = method;
        info.uri = uri;
        info.host = "192.0.2.1:8000";
        info.peerAddress = peer;
        return info;
    }

    // POST /unlock with a form body; the whole response.
    std::string Unlock(const std::string& body, const char* peer = "192.0.2.10")
    {
        BodyConnection connection(body);
        const WebRequestInfo info = Request("POST", "/unlock", peer);
        const AccessAnswer answer = access.Ask(setting, &info, &connection);
        EXPECT_TRUE(answer.answered);
        EXPECT_FALSE(answer.mayChangeScore);
        EXPECT_EQ(answer.response.find(PIN), std::string::npos) << "the PIN is never sent";
        return answer.response;
    }

    bool MayScore(const std::string& cookie, const char* origin = nullptr, const char* fetchSite = nullptr)
    {
        WebRequestInfo info = Request("POST", "/scoreboard.html");
        info.queryString = "a";
        info.cookie = cookie.c_str();
        info.origin = origin;
        info.fetchSite = fetchSite;
        const AccessAnswer answer = access.Ask(setting, &info, nullptr);
        EXPECT_FALSE(answer.answered);
        return answer.mayChangeScore;
    }

    std::int64_t now = 5000;
    std::optional<std::string> setting = PIN;
    AccessControl access;
};

TEST_F(AccessControlTest, WithoutTheSettingEverythingIsOpenAndNothingIsRead)
{
    setting.reset();
    for (const char* method : {"POST", "GET"}) {
        for (const char* uri : {"/unlock", "/scoreboard.html", "/"}) {
            BodyConnection connection("pin=" + PIN);
            WebRequestInfo info = Request(method, uri);
            info.fetchSite = "cross-site";
            const AccessAnswer answer = access.Ask(setting, &info, &connection);
            EXPECT_TRUE(answer.mayChangeScore) << method << " " << uri;
            EXPECT_FALSE(answer.answered) << method << " " << uri;
            EXPECT_EQ(answer.response, "");
            EXPECT_EQ(connection.reads, 0);
        }
    }
    EXPECT_TRUE(access.Ask(setting, nullptr, nullptr).mayChangeScore);
}

TEST_F(AccessControlTest, TheRightPinUnlocksWithAFreshTokenInACookie)
{
    EXPECT_FALSE(MayScore(""));
    const std::string response = Unlock("pin=" + PIN);
    EXPECT_EQ(response.rfind("HTTP/1.1 303 See Other\r\n", 0), 0u) << response;
    EXPECT_NE(response.find("\r\nLocation: /scoreboard.html\r\n"), std::string::npos) << response;
    EXPECT_NE(response.find("\r\nContent-Length: 0\r\n\r\n"), std::string::npos) << response;
    const std::string token = TokenOf(response);
    ASSERT_FALSE(token.empty()) << response;

    EXPECT_TRUE(MayScore("tallion=" + token));
    EXPECT_TRUE(MayScore("theme=dark; tallion=" + token + "; lang=en"));
    EXPECT_TRUE(MayScore("tallion=forged; tallion=" + token));
    // Only the first four cookies of the name are looked at.
    EXPECT_TRUE(MayScore("tallion=1; tallion=2; tallion=3; tallion=" + token));
    EXPECT_FALSE(MayScore("tallion=1; tallion=2; tallion=3; tallion=4; tallion=" + token));
    EXPECT_FALSE(MayScore("tallion=" + Altered(token, 10)));
    EXPECT_FALSE(MayScore("xtallion=" + token));
    EXPECT_FALSE(MayScore("tallion="));

    // A second unlock gives another token; both stay valid.
    const std::string second = TokenOf(Unlock("pin=" + PIN));
    EXPECT_NE(second, token);
    EXPECT_TRUE(MayScore("tallion=" + token));
    EXPECT_TRUE(MayScore("tallion=" + second));
}

TEST_F(AccessControlTest, AWrongPinGetsAShortPageAndNoCookie)
{
    const std::string bodies[] = {"pin=73915063", "pin=", "", "code=" + PIN, "pin=" + PIN + "0",
                                  "pin=" + PIN.substr(1), "pin=+" + PIN, "pin=" + PIN + "%00"};
    int peer = 0;
    for (const std::string& body : bodies) {
        const std::string address = "192.0.2." + std::to_string(100 + peer++);
        const std::string response = Unlock(body, address.c_str());
        EXPECT_EQ(StatusOf(response), 403) << body;
        EXPECT_NE(response.find("Wrong PIN"), std::string::npos) << response;
        EXPECT_EQ(response.find("Set-Cookie"), std::string::npos) << response;
        const ParsedResponse parsed = ParseResponse(response);
        ASSERT_TRUE(parsed.complete) << response;
        EXPECT_EQ(parsed.headers.at("Content-Length"), std::to_string(parsed.body.size()));
        EXPECT_EQ(parsed.headers.at("Content-Type"), "text/html");
    }
}

TEST_F(AccessControlTest, FiveWrongPinsLockTheAddressOutWhileOthersGoOnScoring)
{
    const std::string other = TokenOf(Unlock("pin=" + PIN, "192.0.2.30"));
    ASSERT_FALSE(other.empty());

    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(StatusOf(Unlock("pin=0000", "192.0.2.31")), 403) << i;
    for (const std::string& body : {std::string("pin=0000"), "pin=" + PIN}) {
        const std::string response = Unlock(body, "192.0.2.31");
        EXPECT_EQ(StatusOf(response), 429) << body;
        EXPECT_NE(response.find("\r\nRetry-After: 60\r\n"), std::string::npos) << response;
    }
    EXPECT_TRUE(MayScore("tallion=" + other));
    EXPECT_EQ(StatusOf(Unlock("pin=" + PIN, "192.0.2.32")), 303) << "another address";

    now += 30000;
    EXPECT_NE(Unlock("pin=" + PIN, "192.0.2.31").find("\r\nRetry-After: 30\r\n"), std::string::npos);
    now += 30000;
    EXPECT_EQ(StatusOf(Unlock("pin=" + PIN, "192.0.2.31")), 303);
}

// Attempts whose bodies are still on the way while others from the same
// address use up its five: each was let in before the lock-out, and none of
// them may count as a sixth guess, right or wrong.
TEST_F(AccessControlTest, AttemptsUnderWayWhenTheLockOutBeginsAreRefused)
{
    class SlowBody : public BodyConnection {
    public:
        SlowBody(std::string body, std::function<void()> meanwhile_)
            : BodyConnection(std::move(body)), meanwhile(std::move(meanwhile_))
        {
        }
        BodyRead ReadBody(std::string& body, std::size_t limit) override
        {
            meanwhile();
            return BodyConnection::ReadBody(body, limit);
        }

    private:
        std::function<void()> meanwhile;
    };

    for (const std::string& body : {"pin=" + PIN, std::string("pin=0000")}) {
        const std::string peer = "192.0.2." + std::to_string(body == "pin=0000" ? 41 : 40);
        SlowBody connection(body, [&] {
            for (int i = 0; i < FailureLimiter::MAX_FAILURES; ++i)
                EXPECT_EQ(StatusOf(Unlock("pin=0000", peer.c_str())), 403) << i;
        });
        const WebRequestInfo info = Request("POST", "/unlock", peer.c_str());
        const std::string response = access.Ask(setting, &info, &connection).response;
        EXPECT_EQ(StatusOf(response), 429) << body;
        EXPECT_EQ(TokenOf(response), "") << body;
        // Still locked out: the right PIN did not clear the count.
        EXPECT_EQ(StatusOf(Unlock("pin=" + PIN, peer.c_str())), 429) << body;
    }
}

TEST_F(AccessControlTest, BodiesThatCannotBeReadAreRefusedWithoutCounting)
{
    struct Case {
        BodyRead result;
        int status;
    } cases[] = {{BodyRead::TooLarge, 413}, {BodyRead::NoLength, 411}, {BodyRead::Incomplete, 408}};
    for (int round = 0; round < 3; ++round) {
        for (const Case& c : cases) {
            BodyConnection connection("pin=" + PIN, c.result);
            const WebRequestInfo info = Request("POST", "/unlock", "192.0.2.40");
            const AccessAnswer answer = access.Ask(setting, &info, &connection);
            EXPECT_TRUE(answer.answered);
            EXPECT_EQ(StatusOf(answer.response), c.status);
            EXPECT_EQ(answer.response.find("Set-Cookie"), std::string::npos);
        }
    }
    // The rules take a body of up to 1 KiB: a connection reads no more
    // (the server's own is tested against the real server), and a longer
    // one is refused as too large.
    struct SizeCase {
        std::size_t filler;
        int status;
    } sizes[] = {{1100, 413}, {1024 - 7 - PIN.size(), 303}, {1025 - 7 - PIN.size(), 413}, {1000, 303}};
    for (const SizeCase& c : sizes) {
        BodyConnection connection("pin=" + PIN + "&x=" + std::string(c.filler, 'x'));
        const WebRequestInfo request = Request("POST", "/unlock", "192.0.2.40");
        const AccessAnswer answer = access.Ask(setting, &request, &connection);
        EXPECT_EQ(connection.reads, 1) << c.filler;
        EXPECT_EQ(connection.askedLimit, 1024u) << c.filler;
        EXPECT_EQ(StatusOf(answer.response), c.status) << c.filler;
    }
    const WebRequestInfo info = Request("POST", "/unlock", "192.0.2.40");
    EXPECT_EQ(StatusOf(access.Ask(setting, &info, nullptr).response), 408) << "no connection";
}

TEST_F(AccessControlTest, OnlyAPostToUnlockIsAnswered)
{
    for (const char* method : {"GET", "HEAD", "PUT", "post"}) {
        BodyConnection connection("pin=" + PIN);
        const WebRequestInfo info = Request(method, "/unlock");
        const AccessAnswer answer = access.Ask(setting, &info, &connection);
        EXPECT_FALSE(answer.answered) << method;
        EXPECT_FALSE(answer.mayChangeScore) << method;
        EXPECT_EQ(connection.reads, 0) << method;
    }
    for (const char* uri : {"/unlock/", "/Unlock", "/unlockx"}) {
        BodyConnection connection("pin=" + PIN);
        const WebRequestInfo info = Request("POST", uri);
        EXPECT_FALSE(access.Ask(setting, &info, &connection).answered) << uri;
        EXPECT_EQ(connection.reads, 0) << uri;
    }
}

TEST_F(AccessControlTest, CrossSiteRequestsNeverScoreNorUnlock)
{
    const std::string token = TokenOf(Unlock("pin=" + PIN));
    ASSERT_FALSE(token.empty());
    const std::string cookie = "tallion=" + token;
    EXPECT_TRUE(MayScore(cookie, "http://192.0.2.1:8000", "same-origin"));
    EXPECT_FALSE(MayScore(cookie, nullptr, "cross-site"));
    EXPECT_FALSE(MayScore(cookie, "http://evil.example"));
    EXPECT_FALSE(MayScore(cookie, "null"));

    // Another site's page trying PINs through a visitor's browser: refused
    // before the body is read, and never counted against the visitor.
    for (int i = 0; i < 10; ++i) {
        BodyConnection connection("pin=" + PIN);
        WebRequestInfo info = Request("POST", "/unlock", "192.0.2.50");
        info.origin = "http://evil.example";
        const AccessAnswer answer = access.Ask(setting, &info, &connection);
        EXPECT_EQ(StatusOf(answer.response), 403);
        EXPECT_EQ(answer.response.find("Set-Cookie"), std::string::npos);
        EXPECT_EQ(connection.reads, 0);
    }
    EXPECT_EQ(StatusOf(Unlock("pin=" + PIN, "192.0.2.50")), 303);
}

TEST_F(AccessControlTest, AValueThatIsNoPinLocksEveryone)
{
    for (const char* value : {"", "123", "1234567890123", "12a4", " 1234", "１２３４", "$PIN"}) {
        setting = std::string(value);
        const std::string response = Unlock(std::string("pin=") + value, "192.0.2.60");
        EXPECT_EQ(StatusOf(response), 403) << value;
        EXPECT_EQ(TokenOf(response), "") << value;
        EXPECT_FALSE(MayScore("")) << value;
        now += FailureLimiter::LOCKOUT_MS;
    }
}

TEST(AccessControlRandomTest, AFailingRandomSourceUnlocksNobody)
{
    AccessControl access([] { return 0; }, [](unsigned char*, std::size_t) { return false; });
    BodyConnection connection("pin=1234");
    WebRequestInfo info;
    info.method = "POST";
    info.uri = "/unlock";
    const AccessAnswer answer = access.Ask(std::string("1234"), &info, &connection);
    EXPECT_EQ(StatusOf(answer.response), 503);
    EXPECT_EQ(answer.response.find("Set-Cookie"), std::string::npos);
}

} // namespace
