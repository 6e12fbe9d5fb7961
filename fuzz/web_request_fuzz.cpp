// HandleWebRequest with any event, URI and query string. The first byte
// chooses the event code and which arguments are absent; the rest is the
// URI, then after a zero byte the query string (both reach the handler as
// C strings). Checked: the answer to the server, exactly one write per new
// request, a whole response or none, and the effect of the command.
#include "common/colour.h"
#include "common/text.h"
#include "fuzz/fuzz_support.h"
#include "scoreboard/tests/recording_scoreboard.h"
#include "web/page_text.h"
#include "web/web_request.h"

#include <vector>

namespace {

class RecordingConnection final : public WebConnection {
public:
    int Write(const char* data, std::size_t length) override
    {
        writes.emplace_back(data, length);
        return static_cast<int>(length);
    }
    std::vector<std::string> writes;
};

// A status line, two headers and a body of exactly the length announced.
bool WellFormed(const std::string& response, std::string& body)
{
    const std::string start = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: ";
    if (response.compare(0, start.size(), start) != 0)
        return false;
    const std::size_t end = response.find("\r\n\r\n", start.size());
    if (end == std::string::npos)
        return false;
    const std::string length = response.substr(start.size(), end - start.size());
    if (length.empty() || length.find_first_not_of("0123456789") != std::string::npos)
        return false;
    body = response.substr(end + 4);
    return length == std::to_string(body.size());
}

RecordingScoreboard& Board()
{
    static RecordingScoreboard board;
    return board;
}

const char* const INDEX_FILE = "<p>Index</p>\n";
const char* const SCOREBOARD_FILE = "A=<!var scorea> B=<!var scoreb> <!var colora>";

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzWorkingDirectory();
    WriteFile("index.html", INDEX_FILE);
    WriteFile("scoreboard.html", SCOREBOARD_FILE);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const int eventCode = data[0] & 3;
    const bool noInfo = data[0] & 4, noConnection = data[0] & 8, noUri = data[0] & 16, noQuery = data[0] & 32;
    const std::string_view rest = AsText(data + 1, size - 1);
    const std::size_t zero = rest.find('\0');
    const std::string uri(rest.substr(0, zero));
    const std::string query = zero == std::string_view::npos ? std::string() : std::string(rest.substr(zero + 1));

    WebRequestInfo info;
    info.uri = noUri ? nullptr : uri.c_str();
    info.queryString = noQuery ? nullptr : query.c_str();
    RecordingConnection connection;
    RecordingScoreboard& board = Board();
    const ScoreSnapshot before = board.TakeSnapshot();
    const std::string lastScorer = board.lastScorer;

    const int answer =
        board.HandleWebRequest(eventCode, noConnection ? nullptr : &connection, noInfo ? nullptr : &info);
    const ScoreSnapshot after = board.TakeSnapshot();

    if (eventCode != WEB_EVENT_NEW_REQUEST) {
        FUZZ_CHECK(answer == 0);
        FUZZ_CHECK(connection.writes.empty());
        FUZZ_CHECK(after.scoreA == before.scoreA && after.scoreB == before.scoreB);
        return 0;
    }
    FUZZ_CHECK(answer == 1);
    FUZZ_CHECK(connection.writes.size() == (noConnection ? 0u : 1u));
    const std::string response = connection.writes.empty() ? std::string() : connection.writes.front();

    // C strings: the handler sees the text up to its first zero byte.
    const std::string seenUri = noInfo || noUri ? std::string() : std::string(uri.c_str());
    const std::string seenQuery = noInfo || noQuery ? std::string() : std::string(query.c_str());
    const bool scoreboardRoute = seenUri.compare(0, 16, "/scoreboard.html") == 0;
    const bool indexRoute = seenUri == "/" || seenUri == "/index.html";

    int expectA = before.scoreA, expectB = before.scoreB;
    if (scoreboardRoute) {
        if (seenQuery == "a")
            ++expectA;
        else if (seenQuery == "b")
            ++expectB;
        else if (seenQuery == "error" && lastScorer == "A")
            expectA = expectA > 0 ? expectA - 1 : 0;
        else if (seenQuery == "error" && lastScorer == "B")
            expectB = expectB > 0 ? expectB - 1 : 0;
    }
    FUZZ_CHECK(after.scoreA == expectA && after.scoreB == expectB);

    if (noConnection)
        return 0;
    std::string body;
    if (scoreboardRoute) {
        FUZZ_CHECK(WellFormed(response, body));
        FUZZ_CHECK(body == "A=" + IntToText(expectA) + " B=" + IntToText(expectB) + " 0,0,0\r\n");
    } else if (indexRoute) {
        FUZZ_CHECK(WellFormed(response, body));
        FUZZ_CHECK(body == ToPageText(INDEX_FILE));
    } else {
        FUZZ_CHECK(response.empty());
    }
    return 0;
}
