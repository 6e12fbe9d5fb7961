// Who may change the score from the web: the rules of the controlpin
// setting (web/control_pin.h). A browser unlocks with the PIN (POST
// /unlock) and gets a random token in a cookie; commands change the score
// only for a request that carries a valid token and that no browser has
// marked as coming from another site. Without the setting everything is
// open, as it always was.
//
// Plain C++ without the server library or a window; the clock and the
// random source are handed in, so that tests choose them. Safe on any
// thread: the web server's workers ask at the same time.
#pragma once

#include "web/web_request.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Milliseconds of a clock that never goes back (not the time of day).
using AccessClock = std::function<std::int64_t()>;
// Fills the bytes with random ones; false when it cannot (see
// FillFromSystemRandom).
using RandomSource = std::function<bool(unsigned char* data, std::size_t size)>;

// The tokens handed out by unlocks in this run of the program. A token
// stays valid until the program ends, unless TOKEN_CAPACITY newer ones have
// been handed out since: then the oldest lapses and its browser needs the
// PIN again. Only someone who knows the PIN can make tokens, so the bound
// costs a real scorer nothing but guards memory against a script that
// unlocks over and over.
class TokenStore {
public:
    static constexpr std::size_t TOKEN_BYTES = 32; // 256 bits
    static constexpr std::size_t TOKEN_CAPACITY = 1024;

    explicit TokenStore(RandomSource random);

    // A fresh token in hex, kept as valid; nothing when the random source
    // fails (no token is ever made from anything else).
    std::optional<std::string> Issue();

    // Whether the hex text is a token of this store. The comparison with
    // each kept token takes the same time wherever the two differ.
    bool IsValid(std::string_view hex) const;

private:
    using Token = std::array<unsigned char, TOKEN_BYTES>;

    RandomSource random;
    mutable std::mutex lock;
    std::vector<Token> tokens;
    std::size_t oldest = 0; // where the next token goes once the store is full
};

// Wrong PINs per client address. After MAX_FAILURES wrong PINs an address
// is locked out for LOCKOUT_MS: every unlock from it is refused, the right
// PIN too, and its attempts meanwhile neither count nor lengthen the wait.
// Once the wait is over the address has MAX_FAILURES tries again; the
// right PIN clears its count. The table keeps at most ADDRESS_CAPACITY
// addresses: a new one then pushes out the one whose last wrong PIN is
// oldest, so a flood of addresses cannot grow memory (an attacker with
// that many addresses gains a few tries per minute per address, as
// without the bound).
class FailureLimiter {
public:
    static constexpr int MAX_FAILURES = 5;
    static constexpr std::int64_t LOCKOUT_MS = 60000;
    static constexpr std::size_t ADDRESS_CAPACITY = 256;

    explicit FailureLimiter(AccessClock clock);

    // Milliseconds until the address may try again; 0 when it may now.
    std::int64_t WaitFor(const std::string& address);
    // Count a wrong PIN, or clear the count after the right one, and
    // return 0; unless the address is locked out at this moment, when
    // nothing changes and the wait comes back. An attempt that was let in
    // before a lock-out began (its body still on the way) thus cannot add
    // a guess to the five.
    std::int64_t RecordFailure(const std::string& address);
    std::int64_t RecordSuccess(const std::string& address);
    // How many addresses the table holds.
    std::size_t Size() const;

private:
    struct Entry {
        int failures = 0;
        std::int64_t lastFailure = 0;
        bool locked = false;
        std::int64_t lockedUntil = 0;
    };

    AccessClock clock;
    mutable std::mutex lock;
    std::vector<std::pair<std::string, Entry>> entries;
};

// The access rules' answer for one request.
struct AccessAnswer {
    // Whether a command in the request may change the score.
    bool mayChangeScore = true;
    // Whether response is the whole answer to the request, in place of
    // any page: the unlock route's.
    bool answered = false;
    std::string response;
};

class AccessControl {
public:
    // The cookie that carries a browser's token, in hex.
    static constexpr std::string_view COOKIE_NAME = "tallion";
    // The only path that takes a body, and the most of it that is read.
    static constexpr std::string_view UNLOCK_PATH = "/unlock";
    static constexpr std::size_t BODY_LIMIT = 1024;

    AccessControl(AccessClock clock, RandomSource random);
    // The steady clock and the operating system's random source.
    AccessControl();

    // The one question per request. pinSetting: the controlpin setting
    // (ScoreboardState::controlPin). Without it every request may change
    // the score, and nothing is read or answered here. With it, a POST to
    // /unlock is answered here (its body read through the connection,
    // which may be null) and other requests learn whether they may change
    // the score.
    AccessAnswer Ask(const std::optional<std::string>& pinSetting, const WebRequestInfo* info,
                     WebConnection* connection);

    // Whether the Cookie header carries a token of this run (in one of its
    // first four cookies of that name).
    bool HoldsToken(const char* cookieHeader) const;

private:
    std::string Unlock(const std::optional<std::string>& pinSetting, const WebRequestInfo& info,
                       WebConnection* connection);

    TokenStore tokens;
    FailureLimiter failures;
};
