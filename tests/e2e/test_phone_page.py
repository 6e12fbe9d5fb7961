"""The shipped scoreboard page in a real browser engine (Debian's headless
Chromium, driven through chromedriver's WebDriver API on 127.0.0.1), against
the real program: the team names in their colours, the clock counting
down in step with the screen and stopping with it, a button press that
sends exactly one command, and the sign that the connection is lost."""
import json
import re
import shutil
import subprocess
import tempfile
import time
import unittest
import urllib.request

from harness import (Display, Operator, Tallion, http_get, listening_addresses, scoreboard_settings,
                     shipped_pages, wait_until)

CHROMIUM = shutil.which("chromium") or "/usr/bin/chromium"
CHROMEDRIVER = shutil.which("chromedriver") or "/usr/bin/chromedriver"
# A WebDriver element reference's key.
ELEMENT = "element-6066-11e4-a52e-4f735466cecf"


class Browser:
    """A headless Chromium of its own (fresh profile, a phone-sized
    window), driven through chromedriver on 127.0.0.1."""

    def __init__(self):
        self.profile = tempfile.mkdtemp(prefix="tallion-chromium-")
        # Port 0: chromedriver takes a free port, read back from its socket.
        self.driver = subprocess.Popen([CHROMEDRIVER, "--port=0"],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.session = None
        self.port = wait_until(self._listening, 30, 0.1, "chromedriver to listen on 127.0.0.1")
        wait_until(self._ready, 30, 0.1, "chromedriver to answer")
        options = {"binary": CHROMIUM, "args": [
            "--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
            "--disable-component-update", "--disable-sync", "--window-size=390,844",
            f"--user-data-dir={self.profile}"]}
        self.session = self.call("POST", "/session", {"capabilities": {"alwaysMatch": {
            "browserName": "chrome", "goog:chromeOptions": options}}})["sessionId"]

    def _listening(self):
        if self.driver.poll() is not None:
            raise AssertionError(f"chromedriver ended with {self.driver.returncode}")
        return next((int(a.rsplit(":", 1)[1]) for a in listening_addresses(self.driver.pid)
                     if a.startswith("127.0.0.1:")), None)

    def _ready(self):
        try:
            return self.call("GET", "/status", timeout=2)["ready"]
        except OSError:
            return False

    def call(self, method, path, body=None, timeout=60):
        data = json.dumps(body).encode() if body is not None else None
        if self.session and not path.startswith("/session") and not path == "/status":
            path = f"/session/{self.session}{path}"
        request = urllib.request.Request(f"http://127.0.0.1:{self.port}{path}", data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=timeout) as response:
            return json.loads(response.read())["value"]

    def open(self, url):
        self.call("POST", "/url", {"url": url})

    def reload(self):
        self.call("POST", "/refresh", {})

    def run(self, script, *args):
        return self.call("POST", "/execute/sync", {"script": script, "args": list(args)})

    def click(self, selector):
        element = self.call("POST", "/element", {"using": "css selector", "value": selector})[ELEMENT]
        self.call("POST", f"/element/{element}/click", {})

    def quit(self):
        try:
            if self.session:
                self.call("DELETE", f"/session/{self.session}", timeout=20)
        except OSError:
            pass
        finally:
            self.driver.terminate()
            try:
                self.driver.wait(10)
            except subprocess.TimeoutExpired:
                self.driver.kill()
                self.driver.wait()
            shutil.rmtree(self.profile, ignore_errors=True)


def seconds(text):
    """A clock text as whole seconds."""
    match = re.fullmatch(r"(-?)(\d+):(\d\d)", text.strip())
    if not match:
        raise AssertionError(f"not a clock: {text!r}")
    value = int(match.group(2)) * 60 + int(match.group(3))
    return -value if match.group(1) else value


class PhonePageTest(unittest.TestCase):
    # Team A yellow on red, team B white on blue.
    COLOURS = ("[Colours]\nscore=255,210,0\ntime=255,255,255\nteamA=255,230,0\nteamABackground=190,30,45\n"
               "teamB=255,255,255\nteamBBackground=20,80,200\n")

    def setUp(self):
        self.display = Display()
        self.addCleanup(self.display.stop)
        settings = scoreboard_settings().split("[Colours]")[0] + self.COLOURS
        self.tallion = Tallion(self.display, settings=settings, files=shipped_pages())
        self.addCleanup(self.tallion.stop)
        self.tallion.wait_for_window()
        self.port = self.tallion.port
        self.op = Operator(self.tallion, self.port)
        self.op.wait_painted()
        self.browser = Browser()
        self.addCleanup(self.browser.quit)

    # --- the page as the browser shows it ---------------------------------
    def open_page(self):
        self.browser.open(f"http://127.0.0.1:{self.port}/scoreboard.html")
        wait_until(lambda: self.browser.run("return document.readyState") == "complete"
                   and self.status().startswith("Live"), what="the page to go live")

    def status(self):
        return self.browser.run("return document.getElementById('status').textContent")

    def page_clock(self):
        """(text, running) of the page's clock."""
        return tuple(self.browser.run(
            "var c = document.getElementById('clock'); return [c.textContent, c.className === 'clock running']"))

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
        # And stays there through the refreshes that follow.
        gets = self.count_requests()
        wait_until(lambda: self.requests_since(gets)[0] >= 3, 10, 0.1, "three refreshes")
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

    def count_requests(self):
        """Starts counting the page's requests; returns what to pass to
        requests_since."""
        self.browser.run("""
            if (!window.counted) {
              window.counted = {GET: 0, POST: 0};
              var original = window.fetch;
              window.fetch = function (url, options) {
                counted[(options && options.method) || "GET"] += 1;
                return original.apply(this, arguments);
              };
            }""")
        return self.browser.run("return [counted.GET, counted.POST]")

    def requests_since(self, start):
        """(GETs, POSTs) the page has sent since start."""
        now = self.browser.run("return [counted.GET, counted.POST]")
        return now[0] - start[0], now[1] - start[1]

    def test_a_press_sends_exactly_one_command_and_a_reload_none(self):
        self.open_page()
        start = self.count_requests()
        self.browser.click("button[data-command='a']")
        wait_until(lambda: self.status().startswith("Point added for A: now 1"), what="the page to confirm")
        # Three refreshes later, still one command and one point.
        wait_until(lambda: self.requests_since(start)[0] >= 3, 10, 0.1, "three refreshes")
        self.assertEqual(self.requests_since(start)[1], 1)
        self.assertEqual(self.scores(), (1, 0))
        self.assertEqual(self.browser.run("return scoreA.textContent"), "1")

        # A reload shows the score and sends no command.
        self.browser.reload()
        self.open_page_again()
        start = self.count_requests()
        wait_until(lambda: self.requests_since(start)[0] >= 2, 10, 0.1, "two refreshes")
        self.assertEqual(self.scores(), (1, 0))

        # Undo from the page takes that point back.
        self.browser.click("button[data-command='error']")
        wait_until(lambda: self.status() == "Point taken back from A.", what="the undo to be confirmed")
        self.assertEqual(self.scores(), (0, 0))

    def open_page_again(self):
        wait_until(lambda: self.browser.run("return document.readyState") == "complete"
                   and self.status().startswith("Live"), what="the reloaded page to go live")

    def test_connection_lost_sign_when_the_program_is_gone(self):
        self.open_page()
        self.assertFalse(self.browser.run("return document.body.classList.contains('stale')"))
        self.tallion.stop()
        wait_until(lambda: self.status().startswith("Connection to the scoreboard lost"), 15, 0.2,
                   "the page to say the connection is lost")
        self.assertTrue(self.browser.run("return document.body.classList.contains('stale')"))


if __name__ == "__main__":
    unittest.main()
