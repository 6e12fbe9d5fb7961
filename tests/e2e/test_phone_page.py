"""The shipped scoreboard page in a real browser engine (Debian's headless
Chromium, driven through chromedriver's WebDriver API on 127.0.0.1), against
the real program: the team names in their colours, the clock counting
down in step with the screen and stopping with it, a button press that
sends exactly one command, changes pushed to the page as they happen, the
fall back to asking once a second when there is no stream, and the sign
that the connection is lost."""
import json
import re
import socket
import time
import unittest
import urllib.error
import urllib.request

from browser import Browser, page_probe, seconds
from harness import Display, Operator, Tallion, http_get, report, scoreboard_settings, shipped_pages, wait_until


class PhonePageTest(unittest.TestCase):
    # Team A yellow on red, team B white on blue.
    COLOURS = ("[Colours]\nscore=255,210,0\ntime=255,255,255\nteamA=255,230,0\nteamABackground=190,30,45\n"
               "teamB=255,255,255\nteamBBackground=20,80,200\n")
    # How long a change may take from the program to the open page.
    PUSH_LIMIT_MS = 200
    # The program's cap on open streams (web/game_feed.h), and what it asks
    # a refused browser to wait.
    MAX_STREAMS = 500
    REFUSED_RETRY_S = 10

    def setUp(self):
        self.display = Display()
        self.addCleanup(self.display.stop)
        self.start()
        self.browser = Browser()
        self.addCleanup(self.browser.quit)
        self.probed = False

    def start(self, extra=""):
        settings = scoreboard_settings(0, extra).split("[Colours]")[0] + self.COLOURS
        self.tallion = Tallion(self.display, settings=settings, files=shipped_pages())
        self.addCleanup(self.tallion.stop)
        self.tallion.wait_for_window()
        self.port = self.tallion.port
        self.op = Operator(self.tallion, self.port)
        self.op.wait_painted()

    # --- the page as the browser shows it ---------------------------------
    def open_page(self, event_source=True, answers=True):
        """Opens the page, which keeps what it sends and receives (see
        browser.PAGE_PROBE) through reloads too; without event_source it
        finds no EventSource, without answers its requests never go out."""
        if not self.probed:
            self.browser.before_every_page(page_probe(event_source, answers))
            self.probed = True
        self.browser.open(f"http://127.0.0.1:{self.port}/scoreboard.html")
        self.open_page_again()

    def open_page_again(self):
        wait_until(lambda: self.browser.run("return document.readyState") == "complete"
                   and self.status().startswith("Live"), what="the page to go live")

    def status(self):
        return self.browser.run("return document.getElementById('status').textContent")

    def page_clock(self):
        """(text, running) of the page's clock."""
        return tuple(self.browser.run(
            "var c = document.getElementById('clock'); return [c.textContent, c.className === 'clock running']"))

    def stale(self):
        return self.browser.run("return document.body.classList.contains('stale')")

    # --- what the page sent and received, by its own record ---------------
    def requests(self):
        """(GETs, POSTs) the page has sent to the scoreboard page since it
        was opened: its asking and its commands."""
        return tuple(self.browser.run("""
            var page = pageProbe.requests.filter(function (r) { return r.url.indexOf('/scoreboard.html') === 0; });
            return [page.filter(function (r) { return r.method === 'GET'; }).length,
                    page.filter(function (r) { return r.method === 'POST'; }).length];"""))

    def requests_since(self, start):
        now = self.requests()
        return now[0] - start[0], now[1] - start[1]

    def streams(self):
        """Every EventSource the page made: its page times of making, of
        opening, of each error (with the readyState after it) and of each
        message, and when the page closed it."""
        return self.browser.run("return pageProbe.streams")

    def wait_stream(self, timeout=10):
        """Waits until the page's newest stream has opened and brought the
        game, and returns it."""
        def live():
            streams = self.streams()
            last = streams[-1] if streams else None
            return last if last and last["opened"] and last["messages"] and not last["errors"] else None
        return wait_until(live, timeout, 0.1, lambda: f"the page's stream to bring the game: {self.streams()}")

    def record_scores(self):
        """Starts keeping every score the page shows from now on, with the
        page's own wall-clock time (Date.now(), in ms) of the change."""
        self.browser.run("""
            window.scoreChanges = [];
            ['scoreA', 'scoreB'].forEach(function (id) {
              var element = document.getElementById(id);
              new MutationObserver(function () {
                scoreChanges.push([id, element.textContent, Date.now(), performance.now()]);
              }).observe(element, {childList: true, characterData: true, subtree: true});
            });
            window.notReloaded = true;""")

    def score_shown(self, element, value, after_ms):
        """The first change kept by record_scores that shows value in
        element at or after the wall-clock time after_ms, or None."""
        return next((change for change in self.browser.run("return scoreChanges")
                     if change[0] == element and change[1] == value and change[2] >= after_ms), None)

    def command(self, command):
        """A command sent by another client, as a script or a second phone
        would; returns the wall-clock time (ms) just before it was sent."""
        sent = time.time() * 1000
        http_get(self.port, f"/scoreboard.html?{command}", method="POST")
        return sent

    def changes_from_another_client(self):
        """A point for A from another client and its undo, each seen on the
        page as it comes."""
        self.record_scores()
        before = self.browser.run("return scoreA.textContent")
        for command, value in (("a", str(int(before) + 1)), ("error", before)):
            sent = self.command(command)
            wait_until(lambda: self.score_shown("scoreA", value, sent), 10, 0.1,
                       f"the page to show {value} for A after ?{command}")

    # --- the program ------------------------------------------------------
    def served(self):
        status, body = http_get(self.port, "/scoreboard.html")
        return body.decode()

    def scores(self):
        """(A, B) as the program serves them now."""
        page = self.served()
        return tuple(int(re.search(rf'id="score{t}">(-?\d+)<', page).group(1)) for t in "AB")

    def program_clock(self):
        """(seconds, running) of the clock as the program serves it now."""
        match = re.search(r'id="clock" data-running="([01])"[^>]*>([^<]*)<', self.served())
        return seconds(match.group(2)), match.group(1) == "1"

    def press_space(self):
        self.op.focus()
        self.op.key("space")

    def rename(self, where, name):
        rename = self.op.open_window(lambda: self.op.click(where))
        self.op.answer(rename, name)
        for title in ("Select Background Colour", "Select Text Colour"):
            chooser = wait_until(lambda: next((w for w in self.display.top_level_windows() if w[1] == title), None),
                                 what=f"the chooser {title}")
            self.op.answer(chooser, key="Escape")

    # --- the tests --------------------------------------------------------
    def test_team_names_show_as_typed_in_their_team_colours(self):
        self.open_page()
        self.assertEqual(self.browser.run("return [nameA.textContent, nameB.textContent]"), ["A", "B"])
        names = ('Lions & <b>"Co"</b>', "Z\u00fcrich")
        self.rename("rename_a", names[0])
        self.rename("rename_b", names[1])
        # The page takes the new names with its next refresh.
        wait_until(lambda: self.browser.run("return [nameA.textContent, nameB.textContent]") == list(names),
                   what=f"the page to show {names}")
        self.assertIn("Lions &amp; &lt;b&gt;&quot;Co&quot;&lt;/b&gt;", self.served())
        shown = self.browser.run("""
            function look(id) { var s = getComputedStyle(document.getElementById(id));
                                return [s.color, s.backgroundColor]; }
            return {nameA: look('nameA')[0], teamA: look('teamA')[1], nameB: look('nameB')[0],
                    teamB: look('teamB')[1], markup: document.querySelectorAll('#nameA *, #nameB *').length,
                    buttons: [buttonNameA.textContent, buttonNameB.textContent]};""")
        self.assertEqual(shown, {"nameA": "rgb(255, 230, 0)", "teamA": "rgb(190, 30, 45)",
                                 "nameB": "rgb(255, 255, 255)", "teamB": "rgb(20, 80, 200)", "markup": 0,
                                 "buttons": list(names)})

    def test_clock_counts_down_in_step_with_the_screen_and_stops_with_it(self):
        self.open_page()
        self.assertEqual(self.page_clock(), ("22:00", False))
        self.press_space()
        wait_until(lambda: self.page_clock()[1], what="the page to see the clock run")
        # From here on the page counts by itself; its first step, when it
        # learnt that the clock runs, is behind it.
        self.record_clock_changes()

        # Seven seconds of samples: the page's clock, the program's, the page's.
        deadline = time.monotonic() + 7
        while time.monotonic() < deadline:
            before = seconds(self.page_clock()[0])
            program, running = self.program_clock()
            after = seconds(self.page_clock()[0])
            self.assertTrue(running)
            self.assertTrue(min(before, after) - 1 <= program <= max(before, after) + 1,
                            f"page {before}/{after} s, program {program} s")
            time.sleep(0.05)
        # Down one second at a time, never back up, about once a second, by
        # the page's own times of its changes: a busy machine delays the
        # test's look at the page, not what the page showed when.
        changes = self.clock_changes()
        values = [value for value, _ in changes]
        steps = [b - a for a, b in zip(values, values[1:])]
        self.assertEqual(steps, [-1] * len(steps), f"steps of the page's clock: {changes}")
        self.assertGreaterEqual(len(steps), 5, changes)
        per_step = (changes[-1][1] - changes[0][1]) / len(steps)
        self.assertTrue(0.75 < per_step < 1.25, f"{per_step:.3f} s a step: {changes}")

        # The screen: read while the page is read just before and after.
        def screen_in_step():
            before = seconds(self.page_clock()[0])
            screen = self.op.read_clock()
            after = seconds(self.page_clock()[0])
            if not re.fullmatch(r"\d+:\d\d", screen):
                print("screen read as", repr(screen))
                return None  # not read this time
            return (before, seconds(screen), after)
        before, screen, after = wait_until(screen_in_step, 20, 0.1, "a reading of the screen's clock")
        print(f"\npage {before} s, screen {screen} s, page {after} s")
        self.assertTrue(min(before, after) - 1 <= screen <= max(before, after) + 1, (before, screen, after))

        # Stopped on the screen: the page stops at the same time shown.
        self.press_space()
        wait_until(lambda: not self.page_clock()[1], 5, what="the page to see the clock stop")
        stopped, running = self.program_clock()
        self.assertFalse(running)
        wait_until(lambda: seconds(self.page_clock()[0]) == stopped, 3, what=f"the page to show {stopped} s")
        # And stays there through the updates that follow.
        self.changes_from_another_client()
        self.assertEqual(self.page_clock(), (self.served_clock_text(), False))
        self.assertEqual(seconds(self.page_clock()[0]), stopped)

    def record_clock_changes(self):
        """Starts keeping every text the page's clock shows from now on, with
        the page's own time of the change."""
        self.browser.run("""
            window.clockChanges = [];
            var clock = document.getElementById('clock');
            new MutationObserver(function () {
              var text = clock.textContent, last = clockChanges[clockChanges.length - 1];
              if (!last || last[0] !== text) clockChanges.push([text, performance.now()]);
            }).observe(clock, {childList: true, characterData: true, subtree: true});""")

    def clock_changes(self):
        """(seconds shown, page time in seconds) of each change kept since
        record_clock_changes."""
        return [(seconds(text), at / 1000) for text, at in self.browser.run("return clockChanges")]

    def served_clock_text(self):
        return re.search(r'id="clock"[^>]*>([^<]*)<', self.served()).group(1)

    def test_a_press_sends_exactly_one_command_and_a_reload_none(self):
        self.open_page()
        self.wait_stream()
        start = self.requests()
        self.browser.click("button[data-command='a']")
        wait_until(lambda: self.status().startswith("Point added for A: now 1"), what="the page to confirm")
        # Updates from elsewhere later, still one command and one point.
        self.changes_from_another_client()
        self.assertEqual(self.requests_since(start)[1], 1)
        self.assertEqual(self.scores(), (1, 0))
        self.assertEqual(self.browser.run("return scoreA.textContent"), "1")

        # A reload shows the score and sends no command.
        self.browser.reload()
        self.open_page_again()
        self.wait_stream()
        self.changes_from_another_client()
        self.assertEqual(self.requests()[1], 0)
        self.assertEqual(self.scores(), (1, 0))

        # Undo from the page takes that point back.
        self.browser.click("button[data-command='error']")
        wait_until(lambda: self.status() == "Point taken back from A.", what="the undo to be confirmed")
        self.assertEqual(self.scores(), (0, 0))

    def test_a_change_made_elsewhere_shows_at_once_without_asking(self):
        self.open_page()
        self.wait_stream()
        self.record_scores()
        start = self.browser.run("return pageProbe.requests.length")
        # The page's time of each change against the test's time of sending
        # the command: both read the same system clock, and neither waits
        # for WebDriver.
        for command, element, value in (("a", "scoreA", "1"), ("b", "scoreB", "1"), ("error", "scoreB", "0")):
            sent = self.command(command)
            shown = wait_until(lambda: self.score_shown(element, value, sent), 10, 0.05,
                               f"the page to show {value} in {element}")
            report(f"phone page: ?{command} shown {shown[2] - sent:.0f} ms after it was sent")
            self.assertLessEqual(shown[2] - sent, self.PUSH_LIMIT_MS, f"?{command}")
            # Shown as the stream's event came, by the page's own clock.
            arrivals = [m["at"] for m in self.streams()[0]["messages"]]
            self.assertTrue(any(0 <= shown[3] - at < 50 for at in arrivals), (shown, arrivals))
        # Brought by the stream: the page asked for nothing and was not reloaded.
        self.assertEqual(self.browser.run("return pageProbe.requests.slice(arguments[0])", start), [])
        self.assertTrue(self.browser.run("return window.notReloaded === true"))
        self.assertEqual(len(self.streams()), 1)
        self.assertEqual(self.status(), "Live: the score and the clock update by themselves.")

    def hold_streams(self, count):
        """Opens count streams of /events from here, each read up to its
        header; they stay open until the test closes them or ends."""
        held = []

        def close_all():
            for connection in held:
                # Reset at once, so that the program's next write to the
                # stream fails rather than fills a buffer.
                connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\0\0\0\0\0\0\0")
                connection.close()
            held.clear()
        self.addCleanup(close_all)
        deadline = time.monotonic() + 120
        for _ in range(count):
            connection = socket.create_connection(("127.0.0.1", self.port), timeout=10)
            held.append(connection)
            connection.sendall(b"GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
            header = b""
            while b"\r\n\r\n" not in header and len(header) < 4096:
                data = connection.recv(4096)
                if not data:
                    break
                header += data
            self.assertTrue(header.startswith(b"HTTP/1.1 200 "), header[:200])
            self.assertLess(time.monotonic(), deadline, f"{len(held)} streams opened in 120 s")
        return close_all

    def test_a_refused_stream_falls_back_to_asking_and_comes_back(self):
        close_streams = self.hold_streams(self.MAX_STREAMS)
        # The cap is reached: one more is refused, with the time to wait.
        with self.assertRaises(urllib.error.HTTPError) as refused:
            urllib.request.urlopen(f"http://127.0.0.1:{self.port}/events", timeout=10)
        self.assertEqual(refused.exception.code, 503)
        self.assertEqual(refused.exception.headers["Retry-After"], str(self.REFUSED_RETRY_S))

        self.open_page()
        wait_until(lambda: any(e["readyState"] == 2 for s in self.streams()[:1] for e in s["errors"]), 10, 0.1,
                   "the page's stream to be refused")
        start = self.requests()
        wait_until(lambda: self.requests_since(start)[0] >= 2, 10, 0.1, "the page to ask twice")
        # Asking, the page is connected and says so.
        self.assertEqual(self.status(), "Live: the score and the clock update by themselves.")
        self.assertFalse(self.stale())
        self.record_scores()
        sent = self.command("a")
        wait_until(lambda: self.score_shown("scoreA", "1", sent), 10, 0.1, "the page to show A's point")
        self.assertTrue(all(not s["messages"] for s in self.streams()), self.streams())

        # The held streams go. The program finds each gone at its next write
        # to it, which the next change brings.
        close_streams()
        sent = self.command("b")
        wait_until(lambda: self.score_shown("scoreB", "1", sent), 10, 0.1, "the page to show B's point")
        stream = self.wait_stream(3 * self.REFUSED_RETRY_S)
        streams = self.streams()
        refused_at = min(e["at"] for e in streams[0]["errors"] if e["readyState"] == 2)
        # Asked again after the time the program asked for, and never two at once.
        self.assertGreaterEqual(streams[1]["made"] - refused_at, self.REFUSED_RETRY_S * 1000 - 500, streams)
        self.assertEqual(len(streams), 2, streams)
        self.assertEqual(self.browser.run("return pageProbe.mostOpen"), 1)

        # Back on the stream: the clock's start, its first step and a point
        # come through it, and the page asks for nothing meanwhile.
        start, messages = self.requests(), len(stream["messages"])
        self.press_space()
        wait_until(lambda: len(self.streams()[-1]["messages"]) >= messages + 2, 20, 0.2,
                   "the clock's start and its first step")
        sent = self.command("a")
        wait_until(lambda: self.score_shown("scoreA", "2", sent), 10, 0.1, "the page to show A's second point")
        self.assertGreaterEqual(len(self.streams()[-1]["messages"]), messages + 3)
        self.assertEqual(self.requests_since(start), (0, 0))
        self.assertEqual(self.status(), "Live: the score and the clock update by themselves.")

    def test_without_event_source_the_page_asks_once_a_second(self):
        self.open_page(event_source=False)
        start = self.requests()
        wait_until(lambda: self.requests_since(start)[0] >= 2, 10, 0.1, "the page to ask twice")
        self.record_scores()
        sent = self.command("a")
        wait_until(lambda: self.score_shown("scoreA", "1", sent), 10, 0.1, "the page to show A's point")
        asked = self.browser.run("""return pageProbe.requests.filter(function (r) {
                                      return r.method === 'GET'; }).map(function (r) { return r.at; })""")
        gaps = [b - a for a, b in zip(asked, asked[1:])]
        self.assertTrue(all(500 < gap < 2000 for gap in gaps), gaps)
        self.assertEqual(self.streams(), [])
        self.assertFalse(self.stale())

    def test_the_page_shows_the_game_it_came_with_before_any_answer(self):
        for command in ("a", "a", "b"):
            self.command(command)
        self.press_space()
        wait_until(lambda: self.program_clock()[1], what="the clock to run")
        self.open_page(answers=False)
        self.record_clock_changes()
        self.assertEqual(self.browser.run("return [scoreA.textContent, scoreB.textContent, nameA.textContent]"),
                         ["2", "1", "A"])
        self.assertEqual(self.browser.run("return getComputedStyle(teamA).backgroundColor"), "rgb(190, 30, 45)")
        program = self.program_clock()[0]
        self.assertTrue(self.page_clock()[1])
        self.assertLessEqual(abs(seconds(self.page_clock()[0]) - program), 2)
        # Running, it counts down by itself.
        wait_until(lambda: len(self.clock_changes()) >= 2, 10, 0.2, "two steps of the page's clock")
        self.assertEqual([s for s, _ in self.clock_changes()][1] - self.clock_changes()[0][0], -1)
        self.assertEqual(self.requests()[1], 0)

    def test_view_only_without_the_pin(self):
        self.tallion.stop()
        self.start("controlpin=482916")
        self.open_page()
        self.wait_stream()
        self.assertFalse(self.stream_state()["canScore"])
        self.assertTrue(self.browser.run("return document.body.classList.contains('viewonly')"))
        self.assertFalse(self.browser.run("return document.getElementById('access').hidden"))
        self.assertEqual(self.browser.run("""return Array.prototype.filter.call(
            document.querySelectorAll('button[data-command]'),
            function (b) { return b.getClientRects().length > 0; }).length"""), 0)
        # Still live: a point given at the board shows.
        self.record_scores()
        self.op.focus()
        self.op.click("half_a")
        wait_until(lambda: self.score_shown("scoreA", "1", 0), 10, 0.1, "the page to show A's point")
        self.assertTrue(self.browser.run("return document.body.classList.contains('viewonly')"))

    def stream_state(self):
        """The game as the page's stream last brought it."""
        return json.loads(self.streams()[-1]["messages"][-1]["data"])

    def test_connection_lost_sign_when_the_program_is_gone(self):
        self.open_page()
        self.wait_stream()
        self.assertFalse(self.stale())
        self.tallion.stop()
        wait_until(lambda: self.status().startswith("Connection to the scoreboard lost"), 15, 0.2,
                   "the page to say the connection is lost")
        self.assertTrue(self.stale())
        # The dropped stream is asked for again and again, and never two at once.
        wait_until(lambda: len(self.streams()[0]["errors"]) >= 3, 20, 0.2, "the stream to be asked for again")
        self.assertEqual(len(self.streams()), 1)
        self.assertEqual(self.browser.run("return pageProbe.mostOpen"), 1)


if __name__ == "__main__":
    unittest.main()
