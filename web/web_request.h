// What the embedded web server hands to the scoreboard for every event on
// its connections, independent of the server library behind it.
#pragma once

#include <cstddef>

// The four kinds of server event. Only a new request is answered by the
// scoreboard; the others are left to the server.
constexpr int WEB_EVENT_NEW_REQUEST = 0;
constexpr int WEB_EVENT_HTTP_ERROR = 1;
constexpr int WEB_EVENT_LOG_MESSAGE = 2;
constexpr int WEB_EVENT_INIT_SSL = 3;

// The client side of one request: where its response goes. Valid only
// during the call that received it. No route takes a request body, and the
// server never reads one on its own (see StartServer): a route that comes
// to need one gets a bounded read here.
struct WebConnection {
    // Sends the bytes unchanged; returns how many were sent.
    virtual int Write(const char* data, std::size_t length) = 0;
    virtual ~WebConnection() = default;
};

// The two parts of a request that the scoreboard reads. Either may be null,
// meaning absent. Valid only during the call that received them.
struct WebRequestInfo {
    // The path of the request line, percent-decoded, cut at the first "?".
    const char* uri = nullptr;
    // The raw text after the first "?" of the request target.
    const char* queryString = nullptr;
};

// The scoreboard's side of the server: answers one event. Non-zero means
// the event has been answered and the server must add nothing of its own.
using WebEventHandler = int (*)(int eventCode, WebConnection* connection, const WebRequestInfo* info);
