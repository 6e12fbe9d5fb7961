// The program's handler of the web server's events.
#pragma once

#include "web/web_request.h"

// Hands every event to the scoreboard window while one is running
// (mainFrame). Without one, a new request is answered with nothing and
// every other event is left to the server.
int OnWebEvent(int eventCode, WebConnection* connection, const WebRequestInfo* info);
