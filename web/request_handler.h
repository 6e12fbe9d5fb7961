// The web control's answers: the two pages and the three commands, for the
// game it serves. Runs on the web server's worker threads, several at once;
// it reaches the game only through the game's locked operations and
// snapshots.
#pragma once

#include "scoreboard/state/game.h"
#include "web/access_control.h"
#include "web/page_file.h"
#include "web/web_request.h"

#include <mutex>
#include <optional>
#include <string>

class RequestHandler {
public:
    // controlPin: the controlpin setting as read (scoreboard/state/
    // control_pin.h); none without the key. The game outlives the handler.
    RequestHandler(Game& game, std::optional<std::string> controlPin);
    RequestHandler(const RequestHandler&) = delete;
    RequestHandler& operator=(const RequestHandler&) = delete;

    // Answers one server event (WebEventHandler).
    int Handle(int eventCode, WebConnection* connection, const WebRequestInfo* info);

    // The scoreboard page after the request's command; mayChangeScore
    // false: the page without applying the command.
    std::string BuildScoreboardPage(const WebRequestInfo* info, bool mayChangeScore = true);
    std::string BuildIndexPage();

private:
    Game& game;
    const std::optional<std::string> controlPin;
    // Served as the file holds it at the time of each request (see
    // PageFile for how that avoids most disk reads).
    PageFile scoreboardTemplate{"scoreboard.html"};
    // Tokens and wrong PINs of this run of the program.
    AccessControl access;
    std::mutex indexPageLock;
    std::string indexPage;
};
