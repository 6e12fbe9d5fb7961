// What the access rules' tests share: a connection that hands over a body
// of the test's choosing, and a look into the responses of the unlock route.
#pragma once

#include "scoreboard/state/control_pin.h"
#include "tests/support/web_test_support.h"

#include <cstdio>
#include <regex>
#include <string>

// A connection whose request carries the given body, or whose body read
// ends as the test says; it counts the reads and keeps the limit the last
// one asked for. Like the server's connection, it reads no body longer
// than that limit.
class BodyConnection : public FakeConnection {
public:
    explicit BodyConnection(std::string body = std::string(), BodyRead result = BodyRead::Complete)
        : requestBody(std::move(body)), readResult(result)
    {
    }
    BodyRead ReadBody(std::string& body, std::size_t limit) override
    {
        ++reads;
        askedLimit = limit;
        body.clear();
        if (readResult != BodyRead::Complete)
            return readResult;
        if (requestBody.size() > limit)
            return BodyRead::TooLarge;
        body = requestBody;
        return BodyRead::Complete;
    }
    int reads = 0;
    std::size_t askedLimit = 0;

private:
    std::string requestBody;
    BodyRead readResult;
};

// The status code of a raw response, 0 when there is none.
inline int StatusOf(const std::string& response)
{
    int status = 0;
    if (std::sscanf(response.c_str(), "HTTP/1.1 %d ", &status) != 1)
        return 0;
    return status;
}

// The token that a 303 response's cookie carries; empty when there is none
// of the one form the unlock route sends.
inline std::string TokenOf(const std::string& response)
{
    static const std::regex cookie("\r\nSet-Cookie: tallion=([0-9a-f]{64}); HttpOnly; SameSite=Strict; Path=/\r\n");
    std::smatch match;
    if (!std::regex_search(response, match, cookie))
        return std::string();
    return match[1];
}
