// Shared pieces of the web control's tests: a working directory of the
// test's own (temp_folder.h), a connection that records what is written to
// it, and a reader of raw HTTP responses.
#pragma once

#include "tests/support/temp_folder.h"
#include "web/web_request.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

// Records every write, each as its own entry.
class FakeConnection : public WebConnection {
public:
    int Write(const char* data, std::size_t length) override
    {
        std::lock_guard<std::mutex> lock(writesLock);
        writes.emplace_back(data, length);
        return static_cast<int>(length);
    }
    std::vector<std::string> Writes() const
    {
        std::lock_guard<std::mutex> lock(writesLock);
        return writes;
    }

private:
    mutable std::mutex writesLock;
    std::vector<std::string> writes;
};

// The header every page response starts with.
inline std::string ExpectedResponse(const std::string& body)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

// The two page files the tests serve, and what the handler makes of them.
inline const std::string INDEX_FILE = "<p>Index</p>\n";
inline const std::string INDEX_BODY = "<p>Index</p>\r\n";
inline const std::string SCOREBOARD_FILE = "A=<!var scorea> B=<!var scoreb>\n";

inline std::string ScoreboardBody(int a, int b)
{
    return "A=" + std::to_string(a) + " B=" + std::to_string(b) + "\r\n";
}

enum class Page { None, Index, Scoreboard };

// The whole response for a page of the two above; nothing for no page.
inline std::string ExpectedPage(Page page, int scoreA, int scoreB)
{
    switch (page) {
    case Page::Index:
        return ExpectedResponse(INDEX_BODY);
    case Page::Scoreboard:
        return ExpectedResponse(ScoreboardBody(scoreA, scoreB));
    case Page::None:
        break;
    }
    return "";
}

// A raw HTTP response taken apart.
struct ParsedResponse {
    bool complete = false; // a status line, headers ending in an empty line
    std::string statusLine;
    std::map<std::string, std::string> headers;
    std::string body;
};

inline ParsedResponse ParseResponse(const std::string& raw)
{
    ParsedResponse response;
    const std::size_t headerEnd = raw.find("\r\n\r\n");
    if (headerEnd == std::string::npos)
        return response;
    const std::size_t lineEnd = raw.find("\r\n");
    response.statusLine = raw.substr(0, lineEnd);
    std::size_t at = lineEnd + 2;
    while (at < headerEnd + 2) {
        const std::size_t next = raw.find("\r\n", at);
        const std::string line = raw.substr(at, next - at);
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos) {
            std::size_t valueStart = colon + 1;
            while (valueStart < line.size() && line[valueStart] == ' ')
                ++valueStart;
            response.headers[line.substr(0, colon)] = line.substr(valueStart);
        }
        at = next + 2;
    }
    response.body = raw.substr(headerEnd + 4);
    response.complete = true;
    return response;
}
