// Crash recovery on a scoreboard without a window: every change of the game
// reaches the game file, web responses wait for it, the game comes back at
// the next start, and nothing else is read from the web threads than what
// the scoreboard lock guards.
#include "recovery/game_recovery.h"
#include "recovery/tests/game_file_fakes.h"
#include "tests/support/recording_scoreboard.h"
#include "tests/support/web_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Waits for a write that will come: the limit is there against a hang.
constexpr int UNTIL_WRITTEN_MS = 60000;

// A scoreboard with recovery on, writing to a recording target.
struct RecoveringBoard {
    RecoveringBoard()
    {
        auto ownedClock = std::make_shared<FakeWriterClock>();
        auto ownedTarget = std::make_shared<FakeGameTarget>(*ownedClock);
        target = ownedTarget.get();
        recovery = std::make_unique<GameRecovery>(board, std::move(ownedTarget), std::move(ownedClock));
    }
    ~RecoveringBoard() { recovery.reset(); }

    SavedGame Written() const { return ParseGameText(target->LastWrite()).game; }

    RecordingScoreboard board;
    FakeGameTarget* target = nullptr;
    std::unique_ptr<GameRecovery> recovery;
};

// The game of a scoreboard that nothing has happened to yet.
SavedGame FreshGame()
{
    SavedGame game;
    game.scoreA = 0;
    game.scoreB = 0;
    game.lastScorer = "";
    game.teamNameA = "A";
    game.teamNameB = "B";
    game.teamAColour = game.teamABackground = game.teamBColour = game.teamBBackground = Colour();
    game.clockMs = DEFAULT_CLOCK_MS;
    game.clockRunning = false;
    return game;
}

struct OperationCase {
    const char* name;
    std::function<void(ScoreboardState&)> before; // not counted
    std::function<void(RecordingScoreboard&)> operation;
    // What the file then holds, as changes to a fresh game; none: the
    // operation writes nothing.
    std::function<void(SavedGame&)> expected;
};

class RecordedOperations : public testing::TestWithParam<OperationCase> {};

TEST_P(RecordedOperations, WriteTheGameAsTheScoreboardHasIt)
{
    const OperationCase& c = GetParam();
    RecoveringBoard r;
    if (c.before)
        c.before(r.board);
    r.board.gameListener->AwaitWritten(UNTIL_WRITTEN_MS);
    const int writesBefore = r.target->Writes();

    c.operation(r.board);
    r.board.gameListener->AwaitWritten(UNTIL_WRITTEN_MS);
    if (c.expected) {
        EXPECT_EQ(r.target->Writes(), writesBefore + 1);
        SavedGame expected = FreshGame();
        c.expected(expected);
        EXPECT_EQ(r.Written(), expected) << "written:\n" << GameText(r.Written()) << "expected:\n" << GameText(expected);
    } else {
        EXPECT_EQ(r.target->Writes(), writesBefore);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Operations, RecordedOperations,
    testing::Values(
        OperationCase{"PointForA", nullptr, [](RecordingScoreboard& b) { b.AdjustScoreA(+1); },
                      [](SavedGame& g) {
                          g.scoreA = 1;
                          g.lastScorer = "A";
                      }},
        OperationCase{"PointOffB", [](ScoreboardState& b) { b.SetScoreB(4); },
                      [](RecordingScoreboard& b) { b.AdjustScoreB(-1); },
                      [](SavedGame& g) {
                          g.scoreB = 3;
                          g.lastScorer = "B";
                      }},
        OperationCase{"Undo", [](ScoreboardState& b) { b.AdjustScoreB(+1); },
                      [](RecordingScoreboard& b) { b.UndoLastScore(); },
                      [](SavedGame& g) {
                          g.scoreB = 0;
                          g.lastScorer = "B";
                      }},
        OperationCase{"UndoBeforeAnyPoint", nullptr, [](RecordingScoreboard& b) { b.UndoLastScore(); }, nullptr},
        OperationCase{"ScoreDialog", nullptr, [](RecordingScoreboard& b) { b.SetScoreA(-5); },
                      [](SavedGame& g) { g.scoreA = -5; }},
        OperationCase{"ScoreDialogAtTheLimit", nullptr, [](RecordingScoreboard& b) { b.SetScoreB(INT_MAX); },
                      [](SavedGame& g) { g.scoreB = INT_MAX; }},
        OperationCase{"TextColourA", nullptr,
                      [](RecordingScoreboard& b) { b.StoreTeamColour(b.teamAColour, Colour::Rgb(1, 2, 3)); },
                      [](SavedGame& g) { g.teamAColour = Colour::Rgb(1, 2, 3); }},
        OperationCase{"BackgroundA", nullptr,
                      [](RecordingScoreboard& b) { b.StoreTeamColour(b.teamABackground, Colour::Rgb(4, 5, 6)); },
                      [](SavedGame& g) { g.teamABackground = Colour::Rgb(4, 5, 6); }},
        OperationCase{"TextColourB", nullptr,
                      [](RecordingScoreboard& b) { b.StoreTeamColour(b.teamBColour, Colour::Rgb(7, 8, 9)); },
                      [](SavedGame& g) { g.teamBColour = Colour::Rgb(7, 8, 9); }},
        OperationCase{"BackgroundB", nullptr,
                      [](RecordingScoreboard& b) { b.StoreTeamColour(b.teamBBackground, Colour::Rgb(20, 80, 200)); },
                      [](SavedGame& g) { g.teamBBackground = Colour::Rgb(20, 80, 200); }},
        OperationCase{"RenameA", nullptr,
                      [](RecordingScoreboard& b) { b.StoreTeamName(b.teamNameA, "Red\nLions"); },
                      [](SavedGame& g) { g.teamNameA = "Red\nLions"; }},
        OperationCase{"RenameB", nullptr, [](RecordingScoreboard& b) { b.StoreTeamName(b.teamNameB, "Blue"); },
                      [](SavedGame& g) { g.teamNameB = "Blue"; }},
        OperationCase{"StartTheClock", nullptr, [](RecordingScoreboard& b) { b.ToggleClock(); },
                      [](SavedGame& g) { g.clockRunning = true; }},
        OperationCase{"StopTheClock", [](ScoreboardState& b) { b.ToggleClock(); },
                      [](RecordingScoreboard& b) { b.ToggleClock(); }, [](SavedGame&) {}},
        OperationCase{"SetTheClock", nullptr, [](RecordingScoreboard& b) { b.SetRemainingTime(-30000); },
                      [](SavedGame& g) { g.clockMs = -30000; }},
        OperationCase{"TickThatChangesTheShownTime", [](ScoreboardState& b) { b.ToggleClock(); },
                      [](RecordingScoreboard& b) {
                          b.now += 3;
                          b.ClockTick();
                      },
                      [](SavedGame& g) {
                          g.clockMs = DEFAULT_CLOCK_MS - 3000;
                          g.clockRunning = true;
                      }},
        OperationCase{"TickOfAStoppedClock", nullptr, [](RecordingScoreboard& b) { b.ClockTick(); }, nullptr},
        OperationCase{"PointerMove", nullptr, [](RecordingScoreboard& b) { b.PointerMovedTo(5, 5); }, nullptr}),
    [](const testing::TestParamInfo<OperationCase>& p) { return std::string(p.param.name); });

TEST(GameRecovery, ATickThatShowsNoNewTimeWritesNothing)
{
    RecoveringBoard r;
    r.board.ToggleClock();
    r.board.ClockTick(); // the first tick shows the time for the first time
    r.board.gameListener->AwaitWritten(UNTIL_WRITTEN_MS);
    const int writes = r.target->Writes();
    for (int i = 0; i < 3; ++i)
        r.board.ClockTick();
    r.board.gameListener->AwaitWritten(UNTIL_WRITTEN_MS);
    EXPECT_EQ(r.target->Writes(), writes);

    r.board.now += 1;
    r.board.ClockTick();
    r.board.gameListener->AwaitWritten(UNTIL_WRITTEN_MS);
    EXPECT_EQ(r.target->Writes(), writes + 1);
    EXPECT_EQ(r.Written().clockMs, DEFAULT_CLOCK_MS - 1000);
    EXPECT_TRUE(r.Written().clockRunning);
}

// Lets a number of threads start together: none goes on before all have
// arrived.
class StartingLine {
public:
    explicit StartingLine(int threads) : waiting(threads) {}
    void ArriveAndWait()
    {
        std::unique_lock<std::mutex> guard(lock);
        if (--waiting == 0)
            allThere.notify_all();
        allThere.wait(guard, [this] { return waiting == 0; });
    }

private:
    std::mutex lock;
    std::condition_variable allThere;
    int waiting;
};

TEST(GameRecovery, WebThreadsWriteTheNamesAndClockTheGuiThreadSets)
{
    RecoveringBoard r;
    r.board.StoreTeamName(r.board.teamNameA, "Lions");
    r.board.SetRemainingTime(90000);

    // The GUI thread renames the team over and over, from the moment the
    // web threads start scoring until the last of them is done: every game
    // written carries one of the names, whole (under ThreadSanitizer, no
    // read of a name races its change).
    constexpr int THREADS = 4, POINTS = 100;
    std::atomic<int> strangeNames{0}, scoring{THREADS}, renames{0};
    StartingLine start(THREADS + 1);
    std::vector<std::thread> threads;
    for (int i = 0; i < THREADS; ++i)
        threads.emplace_back([&, i] {
            start.ArriveAndWait();
            for (int k = 0; k < POINTS; ++k) {
                // Half-way, each waits for a rename (at most 60 s, against
                // a hang): the scoring never ends before the renaming starts.
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                while (k == POINTS / 2 && renames.load() == 0 && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::yield();
                i % 2 ? r.board.AdjustScoreB(+1) : r.board.AdjustScoreA(+1);
                r.board.gameListener->AwaitWritten(UNTIL_WRITTEN_MS);
                const SavedGame written = r.Written();
                if (written.teamNameA.rfind("Lions", 0) != 0 || written.clockMs != 90000)
                    ++strangeNames;
            }
            --scoring;
        });
    start.ArriveAndWait();
    std::string lastName;
    for (int k = 0; k < 1000000 && scoring.load() > 0; ++k) {
        lastName = "Lions " + std::to_string(k);
        r.board.StoreTeamName(r.board.teamNameA, lastName);
        ++renames;
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(strangeNames.load(), 0);
    r.board.gameListener->AwaitWritten(UNTIL_WRITTEN_MS);
    SavedGame expected = FreshGame();
    expected.scoreA = THREADS / 2 * POINTS;
    expected.scoreB = THREADS / 2 * POINTS;
    EXPECT_TRUE(r.Written().lastScorer == "A" || r.Written().lastScorer == "B") << r.Written().lastScorer;
    expected.lastScorer = r.Written().lastScorer; // whichever thread scored last
    expected.teamNameA = lastName;
    expected.clockMs = 90000;
    EXPECT_EQ(r.Written(), expected) << GameText(r.Written());
    EXPECT_NE(lastName, "") << "no rename while the web threads scored";
}

// --- the web control ----------------------------------------------------------

// A connection that looks, at the moment the response is written, at what
// the page shows and at what the game file holds.
class CheckingConnection final : public WebConnection {
public:
    explicit CheckingConnection(const FakeGameTarget& target_) : target(target_) {}
    int Write(const char* data, std::size_t length) override
    {
        const std::string response(data, length);
        const SavedGame kept = ParseGameText(target.LastWrite()).game;
        int a = 0, b = 0;
        const std::size_t body = response.find("\r\n\r\n");
        if (body == std::string::npos || std::sscanf(response.c_str() + body + 4, "A=%d B=%d", &a, &b) != 2)
            problem = "not a scoreboard page";
        // Scores only rise in this test: the file holds what the page shows
        // when it holds as much or more.
        else if (a > kept.scoreA || b > kept.scoreB)
            problem = "shows " + std::to_string(a) + " : " + std::to_string(b) + ", the file holds " +
                      std::to_string(kept.scoreA) + " : " + std::to_string(kept.scoreB);
        return static_cast<int>(length);
    }
    std::string problem;

private:
    const FakeGameTarget& target;
};

TEST(GameRecovery, NoCommandIsAnsweredBeforeTheFileHoldsIt)
{
    TempWorkingDirectory dir;
    dir.Write("scoreboard.html", SCOREBOARD_FILE);
    RecoveringBoard r;

    // Commands, and pages watched without a command, at the same time:
    // every command's page shows a score the file holds.
    constexpr int THREADS = 6, REQUESTS = 150;
    std::vector<std::string> problems(THREADS);
    std::vector<std::thread> threads;
    for (int i = 0; i < THREADS; ++i)
        threads.emplace_back([&, i] {
            const char* query = i < 2 ? "a" : i < 4 ? "b" : nullptr;
            for (int k = 0; k < REQUESTS && problems[i].empty(); ++k) {
                CheckingConnection client(*r.target);
                WebRequestInfo info;
                info.uri = "/scoreboard.html";
                info.queryString = query;
                r.board.HandleWebRequest(WEB_EVENT_NEW_REQUEST, &client, &info);
                if (query)
                    problems[i] = client.problem;
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(problems, std::vector<std::string>(THREADS));
    r.board.gameListener->AwaitWritten(UNTIL_WRITTEN_MS);
    EXPECT_EQ(r.Written().scoreA, 2 * REQUESTS);
    EXPECT_EQ(r.Written().scoreB, 2 * REQUESTS);
}

TEST(GameRecovery, ACommandIsAnsweredOnceItsWriteIsDone)
{
    TempWorkingDirectory dir;
    dir.Write("scoreboard.html", SCOREBOARD_FILE);
    RecoveringBoard r;
    r.target->Hold();
    FakeConnection client;
    std::thread command([&] {
        WebRequestInfo info;
        info.uri = "/scoreboard.html";
        info.queryString = "a";
        r.board.HandleWebRequest(WEB_EVENT_NEW_REQUEST, &client, &info);
    });
    ASSERT_TRUE(r.target->WaitFor([](const auto&, int started) { return started == 1; }));
    // A response that did not wait would come within this half second.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (client.Writes().empty() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(client.Writes().empty()) << "answered while its write was held";
    r.target->Release();
    command.join();
    EXPECT_EQ(client.Writes(), std::vector<std::string>{ExpectedPage(Page::Scoreboard, 1, 0)});
    EXPECT_EQ(r.Written().scoreA, 1);
}

// A disk that hangs holds the writer's threads alone: pages and commands
// are answered, the window paints, the board learns that the file is
// behind, and a quit ends.
TEST(GameRecovery, ADiskThatHangsHoldsUpNeitherPhonesNorTheWindow)
{
    TempWorkingDirectory dir;
    dir.Write("scoreboard.html", SCOREBOARD_FILE);
    RecoveringBoard r;
    r.target->Hold();
    r.board.AdjustScoreA(+1); // the operator's point: its write hangs
    ASSERT_TRUE(r.target->WaitFor([](const auto&, int started) { return started == 1; }));

    const auto request = [&r](const char* query) {
        FakeConnection client;
        WebRequestInfo info;
        info.uri = "/scoreboard.html";
        info.queryString = query;
        const auto start = std::chrono::steady_clock::now();
        r.board.HandleWebRequest(WEB_EVENT_NEW_REQUEST, &client, &info);
        return std::make_pair(client.Writes(), std::chrono::steady_clock::now() - start);
    };
    // A page without a command does not wait for the file at all (a page
    // that waited would have hung here before the limits came in).
    const auto [view, viewTime] = request(nullptr);
    EXPECT_EQ(view, std::vector<std::string>{ExpectedPage(Page::Scoreboard, 1, 0)});
    // A command waits its limit, then is answered with its point taken.
    const auto [command, commandTime] = request("b");
    EXPECT_EQ(command, std::vector<std::string>{ExpectedPage(Page::Scoreboard, 1, 1)});
    EXPECT_GE(commandTime, std::chrono::milliseconds(GameListener::COMMAND_WAIT_MS));
    // The window's wait before it paints ends too.
    EXPECT_FALSE(r.board.gameListener->AwaitWritten(GameListener::PAINT_WAIT_MS));

    r.target->Release();
    EXPECT_TRUE(r.board.gameListener->AwaitWritten(UNTIL_WRITTEN_MS));
    EXPECT_EQ(r.Written().scoreA, 1);
    EXPECT_EQ(r.Written().scoreB, 1);
}

TEST(GameRecovery, AQuitWaitsForADiskThatHangsNoLongerThanItsLimit)
{
    std::vector<std::string> lines;
    auto clock = std::make_shared<FakeWriterClock>();
    auto target = std::make_shared<FakeGameTarget>(*clock);
    RecordingScoreboard board;
    auto recovery = std::make_unique<GameRecovery>(board, target, clock,
                                                   [&lines](const std::string& line) { lines.push_back(line); });
    target->Hold();
    board.AdjustScoreA(+1);
    ASSERT_TRUE(target->WaitFor([](const auto&, int started) { return started == 1; }));
    const auto start = std::chrono::steady_clock::now();
    recovery.reset();
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(GameRecovery::QUIT_WAIT_MS));
    EXPECT_EQ(board.gameListener, nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("did not answer within 2 s"), std::string::npos) << lines[0];
    // The write the disk held then ends by itself.
    target->Release();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (target.use_count() > 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_EQ(target.use_count(), 1);
}

TEST(GameRecovery, TheBoardAndHelpSayHowTheFileStands)
{
    EXPECT_EQ(BoardNote(FileHealth::Kept), "");
    EXPECT_EQ(GameFileHelpLine(FileHealth::Kept, ""), "");
    EXPECT_EQ(BoardNote(FileHealth::Behind), "Game file behind");
    EXPECT_EQ(GameFileHelpLine(FileHealth::Behind, ""), "Game file behind: the disk does not answer");
    EXPECT_EQ(BoardNote(FileHealth::Failing), "Game file not saved");
    EXPECT_EQ(GameFileHelpLine(FileHealth::Failing, "cannot write /media/usb stick/tallion-game.txt.tmp: "
                                                    "No space left on device"),
              "Game file not saved: No space left on device");
    EXPECT_EQ(GameFileHelpLine(FileHealth::Failing, "the disk is full"), "Game file not saved: the disk is full");
}

// --- restoring ------------------------------------------------------------------

SavedGame SampleGame()
{
    SavedGame game;
    game.scoreA = 12;
    game.scoreB = 7;
    game.lastScorer = "B";
    game.teamNameA = "Red Lions";
    game.teamNameB = "";
    game.teamAColour = Colour::Rgb(255, 255, 255);
    game.teamABackground = Colour::Rgb(190, 30, 45);
    game.clockMs = 754000;
    game.clockRunning = true;
    return game;
}

TEST(GameRecovery, ARestoredGameIsTheSavedOneWithItsClockStopped)
{
    RecordingScoreboard board;
    board.teamBColour = Colour::Rgb(1, 2, 3); // from the settings: the saved game's unset colour wins
    RestoreGame(board, SampleGame());
    EXPECT_EQ(board.scoreA, 12);
    EXPECT_EQ(board.scoreB, 7);
    EXPECT_EQ(board.lastScorer, "B");
    EXPECT_EQ(board.teamNameA, "Red Lions");
    EXPECT_EQ(board.teamNameB, "");
    EXPECT_EQ(board.teamAColour, Colour::Rgb(255, 255, 255));
    EXPECT_EQ(board.teamABackground, Colour::Rgb(190, 30, 45));
    EXPECT_FALSE(board.teamBColour.isSet);
    EXPECT_FALSE(board.teamBBackground.isSet);
    EXPECT_EQ(board.remainingTime, 754000);
    EXPECT_FALSE(board.clockRunning);

    // A stopped clock does not move, and the saved last scorer is what Undo takes from.
    board.now += 10;
    board.ClockTick();
    EXPECT_EQ(board.remainingTime, 754000);
    board.UndoLastScore();
    EXPECT_EQ(board.scoreB, 6);
    // Started by the operator, it runs on from the time it showed.
    board.ToggleClock();
    board.now += 2;
    board.ClockTick();
    EXPECT_EQ(board.remainingTime, 752000);
}

class RecoveryOnDisk : public testing::Test {
protected:
    RecoveryOnDisk()
    {
        std::string pattern = (fs::temp_directory_path() / "tallion-recovery-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            ADD_FAILURE() << "cannot make a temporary folder";
        folder = pattern;
        path = (folder / GAME_FILE_NAME).string();
    }
    ~RecoveryOnDisk() override { fs::remove_all(folder); }

    std::unique_ptr<GameRecovery> Start(ScoreboardState& board)
    {
        return GameRecovery::Start(board, path, [this](const std::string& line) { lines.push_back(line); });
    }
    std::string FileBytes() const
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path folder;
    std::string path;
    std::vector<std::string> lines;
};

TEST_F(RecoveryOnDisk, AGameKeptByOneRunIsRestoredByTheNext)
{
    {
        RecordingScoreboard board;
        auto recovery = Start(board);
        EXPECT_TRUE(lines.empty());
        EXPECT_EQ(Names(), std::vector<std::string>{std::string(GAME_FILE_NAME) + ".lock"})
            << "nothing is written before a change";
        board.AdjustScoreA(+1);
        board.AdjustScoreB(+1);
        board.StoreTeamName(board.teamNameB, "Blue\\Team");
        board.StoreTeamColour(board.teamBBackground, Colour::Rgb(20, 80, 200));
        board.SetRemainingTime(61000);
        board.gameListener->AwaitWritten(UNTIL_WRITTEN_MS);
        SavedGame expected = FreshGame();
        expected.scoreA = 1;
        expected.scoreB = 1;
        expected.lastScorer = "B";
        expected.teamNameB = "Blue\\Team";
        expected.teamBBackground = Colour::Rgb(20, 80, 200);
        expected.clockMs = 61000;
        EXPECT_EQ(ParseGameText(FileBytes()).game, expected) << FileBytes();
        recovery.reset();
        EXPECT_EQ(board.gameListener, nullptr);
    }
#ifdef _WIN32
    // Every write is flushed before it takes the name: no backup.
    EXPECT_EQ(Names(), (std::vector<std::string>{GAME_FILE_NAME, std::string(GAME_FILE_NAME) + ".lock"}));
#else
    EXPECT_EQ(Names(), (std::vector<std::string>{GAME_FILE_NAME, std::string(GAME_FILE_NAME) + ".backup",
                                                 std::string(GAME_FILE_NAME) + ".lock"}));
#endif

    RecordingScoreboard next;
    auto recovery = Start(next);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("restored the game from " + path + ": score 1 : 1"), std::string::npos) << lines[0];
    EXPECT_EQ(next.scoreA, 1);
    EXPECT_EQ(next.scoreB, 1);
    EXPECT_EQ(next.lastScorer, "B");
    EXPECT_EQ(next.teamNameB, "Blue\\Team");
    EXPECT_EQ(next.teamBBackground, Colour::Rgb(20, 80, 200));
    EXPECT_FALSE(next.teamAColour.isSet);
    EXPECT_EQ(next.remainingTime, 61000);
}

TEST_F(RecoveryOnDisk, ResetIsWrittenAsANewGame)
{
    RecordingScoreboard board;
    auto recovery = Start(board);
    board.AdjustScoreA(+1);
    board.ToggleClock();
    // What the Reset button does.
    board.ShowResetPattern();
    board.FinishReset();
    recovery.reset();
    const SavedGame kept = ParseGameText(FileBytes()).game;
    EXPECT_EQ(kept.scoreA, 0);
    EXPECT_EQ(kept.scoreB, 0);
    EXPECT_EQ(kept.clockMs, DEFAULT_CLOCK_MS);
    EXPECT_FALSE(kept.clockRunning);
}

TEST_F(RecoveryOnDisk, ADamagedFileWithNoValidCopyIsKeptAsideAndTheGameStartsAfresh)
{
    {
        RecordingScoreboard board;
        auto recovery = Start(board);
        board.AdjustScoreA(+1);
    }
    std::string bytes = FileBytes();
    bytes[bytes.find("scoreA=1") + 7] = '7';
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    fs::remove(path + ".backup");

    RecordingScoreboard board;
    auto recovery = Start(board);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("checksum does not match"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(path + ".damaged-1"), std::string::npos) << lines[0];
    EXPECT_EQ(CurrentGame(board), FreshGame());
    EXPECT_EQ(Names(), (std::vector<std::string>{std::string(GAME_FILE_NAME) + ".damaged-1",
                                                 std::string(GAME_FILE_NAME) + ".lock"}));

    board.AdjustScoreB(+1);
    board.gameListener->AwaitWritten(UNTIL_WRITTEN_MS);
    EXPECT_EQ(ParseGameText(FileBytes()).game.scoreB, 1);
}

// --- a damaged file and the copies beside it ---------------------------------

// A game whose score A tells it apart, as the file's text, whole or with one
// byte changed.
std::string GameBytes(int scoreA)
{
    SavedGame game;
    game.scoreA = scoreA;
    game.lastScorer = "A";
    game.clockMs = 61000;
    return GameText(game);
}
std::string DamagedBytes(int scoreA)
{
    std::string bytes = GameBytes(scoreA);
    bytes[bytes.find("scoreB=0") + 7] = '9';
    return bytes;
}

struct CopyCase {
    const char* name;
    // What lies under the file's name, the temporary name and the backup's
    // name; nullopt: nothing.
    std::optional<std::string> file, temporary, backup;
    // The name whose game comes back ("" for the file itself); nullopt: a
    // new game.
    std::optional<std::string> restoredFrom;
    int scoreA = 0;
};

void PrintTo(const CopyCase& c, std::ostream* out)
{
    *out << c.name;
}

class RestoreFromCopies : public RecoveryOnDisk, public testing::WithParamInterface<CopyCase> {};

TEST_P(RestoreFromCopies, TheNewestValidCopyComesBackAndTheDamagedFileIsKept)
{
    const CopyCase& c = GetParam();
    const std::map<std::string, std::optional<std::string>> put = {
        {path, c.file}, {path + ".tmp", c.temporary}, {path + ".backup", c.backup}};
    for (const auto& [name, bytes] : put)
        if (bytes)
            std::ofstream(name, std::ios::binary) << *bytes;

    RecordingScoreboard board;
    auto recovery = Start(board);
    ASSERT_NE(recovery, nullptr);
    SavedGame expected = FreshGame();
    if (c.restoredFrom) {
        expected = ParseGameText(GameBytes(c.scoreA)).game;
        expected.clockRunning = false;
    }
    EXPECT_EQ(CurrentGame(board), expected);
    ASSERT_EQ(lines.size(), 1u);
    const std::string& line = lines[0];
    std::string says = "a new game starts";
    if (c.restoredFrom && c.restoredFrom->empty())
        says = "restored the game from " + path + ": score " + std::to_string(c.scoreA) + " : 0";
    else if (c.restoredFrom)
        says = "restored the game from its copy " + path + *c.restoredFrom + " instead: score " +
               std::to_string(c.scoreA) + " : 0";
    EXPECT_NE(line.find(says), std::string::npos) << line;
    // The damaged file is kept whole.
    if (c.file && !(c.restoredFrom && c.restoredFrom->empty())) {
        EXPECT_NE(line.find("kept as " + path + ".damaged-1"), std::string::npos) << line;
        std::ifstream aside(path + ".damaged-1", std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(aside), std::istreambuf_iterator<char>()), *c.file);
    }
    // A game from the temporary file, which the next write goes over, is
    // made the backup first.
    std::map<std::string, std::optional<std::string>> after = put;
    if (c.restoredFrom == ".tmp")
        after[path + ".backup"] = c.temporary;
    for (const char* copy : {".tmp", ".backup"}) {
        std::ifstream in(path + copy, std::ios::binary);
        const std::optional<std::string>& before = after.at(path + copy);
        EXPECT_EQ(in.is_open(), before.has_value()) << copy;
        if (before) {
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), *before)
                << copy;
        }
    }

    // The game goes on from there, in the file.
    board.AdjustScoreB(+1);
    board.gameListener->AwaitWritten(UNTIL_WRITTEN_MS);
    expected.scoreB = 1;
    expected.lastScorer = "B";
    EXPECT_EQ(ParseGameText(FileBytes()).game, expected) << FileBytes();
}

INSTANTIATE_TEST_SUITE_P(
    Copies, RestoreFromCopies,
    testing::Values(
        // The power cut: the file's data did not reach the disk, its name did.
        CopyCase{"DamagedFileValidBackup", DamagedBytes(3), std::nullopt, GameBytes(2), ".backup", 2},
        CopyCase{"DamagedFileValidTemporaryAndBackup", DamagedBytes(4), GameBytes(3), GameBytes(2), ".tmp", 3},
        CopyCase{"DamagedFileValidTemporaryNoBackup", DamagedBytes(4), GameBytes(3), std::nullopt, ".tmp", 3},
        CopyCase{"DamagedFileAndTemporaryValidBackup", DamagedBytes(4), DamagedBytes(3), GameBytes(2), ".backup", 2},
        // The file set aside by a start that a power cut ended before its
        // first write took the name.
        CopyCase{"NoFileValidBackup", std::nullopt, std::nullopt, GameBytes(2), ".backup", 2},
        CopyCase{"AValidFileComesFirst", GameBytes(5), GameBytes(4), GameBytes(3), "", 5},
        CopyCase{"NothingValid", DamagedBytes(4), DamagedBytes(3), DamagedBytes(2), std::nullopt, 0}),
    [](const testing::TestParamInfo<CopyCase>& p) { return std::string(p.param.name); });

// --- two programs in one folder -----------------------------------------------

struct LockCase {
    const char* name;
    // Makes the lock unavailable; returns what holds it.
    std::function<std::shared_ptr<void>(const std::string& path, ScoreboardState& other)> hold;
    const char* says;
};

void PrintTo(const LockCase& c, std::ostream* out)
{
    *out << c.name;
}

class OneProgramPerFolder : public RecoveryOnDisk, public testing::WithParamInterface<LockCase> {};

TEST_P(OneProgramPerFolder, ASecondLeavesTheFileAloneAndRunsWithoutRecovery)
{
    const LockCase& c = GetParam();
    RecordingScoreboard first;
    const std::shared_ptr<void> holder = c.hold(path, first);
    std::ofstream(path, std::ios::binary) << GameBytes(3);

    RecordingScoreboard second;
    auto recovery = Start(second);
    EXPECT_EQ(recovery, nullptr);
    EXPECT_EQ(second.gameListener, nullptr);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find(c.says), std::string::npos) << lines.back();
    EXPECT_NE(lines.back().find("runs without recovery"), std::string::npos) << lines.back();
    EXPECT_EQ(lines.back().find('\n'), std::string::npos) << lines.back();
    // Not restored, not moved, not written.
    EXPECT_EQ(CurrentGame(second), FreshGame());
    second.AdjustScoreA(+1);
    second.AdjustScoreA(+1);
    EXPECT_EQ(FileBytes(), GameBytes(3));
    for (const std::string& name : Names())
        EXPECT_EQ(name.find("damaged"), std::string::npos) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Locks, OneProgramPerFolder,
    testing::Values(LockCase{"AnotherTallion",
                             [](const std::string& path, ScoreboardState& other) -> std::shared_ptr<void> {
                                 return GameRecovery::Start(other, path, [](const std::string&) {});
                             },
                             "another Tallion keeps its game in"},
                    LockCase{"AFolderUnderTheLockName",
                             [](const std::string& path, ScoreboardState&) -> std::shared_ptr<void> {
                                 fs::create_directory(path + ".lock");
                                 return nullptr;
                             },
                             ".lock"}),
    [](const testing::TestParamInfo<LockCase>& p) { return std::string(p.param.name); });

TEST_F(RecoveryOnDisk, TheFirstProgramKeepsItsGameAndTheLockGoesWithIt)
{
    RecordingScoreboard first;
    auto firstRecovery = Start(first);
    ASSERT_NE(firstRecovery, nullptr);
    first.AdjustScoreA(+1);
    first.gameListener->AwaitWritten(UNTIL_WRITTEN_MS);
    {
        RecordingScoreboard second;
        auto secondRecovery = Start(second);
        EXPECT_EQ(secondRecovery, nullptr);
        for (int i = 0; i < 3; ++i)
            second.AdjustScoreB(+1);
    }
    first.AdjustScoreA(+1);
    first.gameListener->AwaitWritten(UNTIL_WRITTEN_MS);
    EXPECT_EQ(ParseGameText(FileBytes()).game.scoreA, 2);
    EXPECT_EQ(ParseGameText(FileBytes()).game.scoreB, 0);

    // Once the first has ended, the next start is the folder's program.
    firstRecovery.reset();
    RecordingScoreboard next;
    auto nextRecovery = Start(next);
    ASSERT_NE(nextRecovery, nullptr);
    EXPECT_EQ(next.scoreA, 2);
}

} // namespace
