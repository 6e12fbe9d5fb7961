"""The shipped pages for other screens, in headless Chromium against the
real program: display.html, the board for a projector or a TV, and
overlay.html, the score bar for OBS's browser source on a transparent
page. Both follow the game through /events, and ask for /state.json once a
second without it."""
import json
import re
import time
import unittest

from browser import Browser, page_probe, read_png, seconds
from harness import Display, Operator, SOURCE_DIR, Tallion, http_get, shipped_pages, wait_until

# Team A yellow on red; no colours for team B.
SETTINGS = ("webport=127.0.0.1:0\ntransparency=off\n{extra}\n"
            "[Colours]\nscore=255,210,0\ntime=255,255,255\nteamA=255,230,0\nteamABackground=190,30,45\n")


class LivePageTestCase(unittest.TestCase):
    """The program on a fresh display with the shipped pages, and a
    browser of 1920 x 1080 unless a test starts its own."""

    def setUp(self):
        self.display = Display()
        self.addCleanup(self.display.stop)

    def start(self, extra="", files=None):
        self.tallion = Tallion(self.display, settings=SETTINGS.format(extra=extra),
                               files=dict(shipped_pages(), **(files or {})))
        self.addCleanup(self.tallion.stop)
        self.tallion.wait_for_window()
        self.port = self.tallion.port
        self.op = Operator(self.tallion, self.port)
        self.op.wait_painted()

    def start_browser(self, event_source=True, transparent=False):
        self.browser = Browser(1920, 1080)
        self.addCleanup(self.browser.quit)
        self.browser.viewport(1920, 1080)
        if transparent:
            self.browser.transparent()
        self.browser.before_every_page(page_probe(event_source))

    def open(self, page):
        self.browser.open(f"http://127.0.0.1:{self.port}/{page}")
        wait_until(lambda: self.browser.run("return document.readyState") == "complete",
                   what=f"{page} to load")

    def state(self):
        status, body = http_get(self.port, "/state.json")
        return json.loads(body)

    def command(self, command):
        http_get(self.port, f"/scoreboard.html?{command}", method="POST")

    def text(self, element_id):
        return self.browser.run("return document.getElementById(arguments[0]).textContent", element_id)

    def wait_text(self, element_id, text, timeout=10):
        wait_until(lambda: self.text(element_id) == text, timeout, 0.05,
                   lambda: f"#{element_id} to show {text!r} (shows {self.text(element_id)!r})")

    def shown(self, element_id):
        """Whether the element takes room on the page."""
        return self.browser.run("var e = document.getElementById(arguments[0]);"
                                "return e.getClientRects().length > 0 && getComputedStyle(e).visibility !== 'hidden'",
                                element_id)

    def streams(self):
        return self.browser.run("return pageProbe.streams")

    def asked(self):
        """The page times (ms) of the page's requests for /state.json."""
        return self.browser.run("return pageProbe.requests.filter(function (r) {"
                                "return r.url === '/state.json'; }).map(function (r) { return r.at; })")

    def record_clock(self):
        """Starts keeping every text the page's clock shows, with the page's
        own time of the change."""
        self.browser.run("""
            window.clockChanges = [];
            var clock = document.getElementById('clock');
            new MutationObserver(function () {
              var text = clock.textContent, last = clockChanges[clockChanges.length - 1];
              if (!last || last[0] !== text) clockChanges.push([text, performance.now()]);
            }).observe(clock, {childList: true, characterData: true, subtree: true});""")

    def clock_changes(self):
        return [(seconds(text), at / 1000) for text, at in self.browser.run("return clockChanges")]

    def check_clock_runs_with_the_program(self):
        """Starts the clock at the board and sees the page count down with
        it, one second a step, about once a second by the page's own times."""
        self.record_clock()
        self.op.focus()
        self.op.key("space")
        wait_until(lambda: len(self.clock_changes()) >= 5, 20, 0.2, "five steps of the page's clock")
        for _ in range(3):
            before = seconds(self.text("clock"))
            state = self.state()
            after = seconds(self.text("clock"))
            self.assertTrue(state["running"])
            program = seconds(state["clock"])
            self.assertTrue(min(before, after) - 1 <= program <= max(before, after) + 1, (before, program, after))
        changes = self.clock_changes()
        values = [value for value, _ in changes]
        self.assertEqual([b - a for a, b in zip(values, values[1:])], [-1] * (len(values) - 1), changes)
        per_step = (changes[-1][1] - changes[0][1]) / (len(changes) - 1)
        self.assertTrue(0.75 < per_step < 1.25, f"{per_step:.3f} s a step: {changes}")


class DisplayPageTest(LivePageTestCase):
    def colours(self, element_id):
        return self.browser.run("var s = getComputedStyle(document.getElementById(arguments[0]));"
                                "return [s.color, s.backgroundColor]", element_id)

    def test_shows_the_board_follows_it_and_says_when_it_has_no_connection(self):
        self.start()
        self.start_browser()
        # Settings without B's colours make them black on black.
        self.assertEqual((self.state()["colourB"], self.state()["backgroundB"]), ([0, 0, 0], [0, 0, 0]))
        self.open("display.html")
        self.wait_text("scoreA", "0")
        self.assertEqual([self.text(i) for i in ("nameA", "nameB", "scoreA", "scoreB", "clock")],
                         ["A", "B", "0", "0", "22:00"])
        # The team colours; where the text would not show, white.
        self.assertEqual(self.colours("nameA"), ["rgb(255, 230, 0)", "rgb(190, 30, 45)"])
        self.assertEqual(self.colours("nameB"), ["rgb(255, 255, 255)", "rgb(0, 0, 0)"])
        self.assertEqual(self.browser.run("return getComputedStyle(document.body).backgroundColor"), "rgb(0, 0, 0)")
        self.assertEqual(self.browser.run("return document.querySelectorAll('button, a, input').length"), 0)
        self.assertTrue(self.shown("clock"))
        self.assertFalse(self.shown("offline"))

        self.command("a")
        self.wait_text("scoreA", "1")
        self.command("b")
        self.command("b")
        self.wait_text("scoreB", "2")
        self.check_clock_runs_with_the_program()
        # All of it through one stream: the page asked for nothing.
        self.assertEqual(len(self.streams()), 1)
        self.assertEqual(self.asked(), [])

        self.tallion.stop()
        wait_until(lambda: self.shown("offline"), 15, 0.2, "the sign that the connection is lost")
        self.assertIn("No connection", self.text("offline"))
        # Meanwhile the clock goes on counting down by itself.
        self.record_clock()
        wait_until(lambda: len(self.clock_changes()) >= 3, 10, 0.2, "three more steps of the page's clock")
        values = [value for value, _ in self.clock_changes()]
        self.assertEqual([b - a for a, b in zip(values, values[1:])], [-1] * (len(values) - 1), values)

    def test_asks_once_a_second_without_event_source(self):
        self.start()
        self.start_browser(event_source=False)
        self.open("display.html")
        self.wait_text("scoreA", "0")
        self.command("a")
        self.wait_text("scoreA", "1")
        wait_until(lambda: len(self.asked()) >= 4, 10, 0.2, "four requests for the state")
        asked = self.asked()
        gaps = [b - a for a, b in zip(asked, asked[1:])]
        self.assertTrue(all(500 < gap < 2000 for gap in gaps), gaps)
        self.assertEqual(self.streams(), [])
        self.assertFalse(self.shown("offline"))

    def test_no_clock_where_the_board_shows_none(self):
        self.start(extra="showtime=false")
        self.start_browser()
        self.open("display.html")
        self.wait_text("scoreA", "0")
        self.assertFalse(self.state()["showClock"])
        self.assertFalse(self.shown("clock"))
        self.assertTrue(self.shown("scoreA") and self.shown("nameB"))


class OverlayPageTest(LivePageTestCase):
    def placement(self, page_text):
        """CORNER, WIDTH_PX and MARGIN_PX as the top of the page sets them."""
        def value(name):
            return re.search(rf"^\s*var {name} = (.+?);", page_text, re.M).group(1).strip('"')
        return value("CORNER"), int(value("WIDTH_PX")), int(value("MARGIN_PX"))

    def painted(self):
        """The screenshot's size and the box (left, top, right, bottom,
        exclusive) around every pixel that is not fully transparent."""
        width, height, pixels = read_png(self.browser.screenshot())
        alpha = pixels[3::4]
        rows = [y for y in range(height) if alpha[y * width:(y + 1) * width].strip(b"\0")]
        self.assertTrue(rows, "nothing painted")
        columns = set()
        for y in rows:
            line = alpha[y * width:(y + 1) * width]
            columns.add(len(line) - len(line.lstrip(b"\0")))
            columns.add(len(line.rstrip(b"\0")) - 1)
        corners = [alpha[0], alpha[width - 1], alpha[(height - 1) * width], alpha[height * width - 1]]
        return (width, height), corners, (min(columns), rows[0], max(columns) + 1, rows[-1] + 1)

    def check_bar_at(self, corner, width, margin):
        size, corners, box = self.painted()
        self.assertEqual(size, (1920, 1080))
        self.assertEqual(corners, [0, 0, 0, 0])
        left, top, right, bottom = box
        bar_height = self.browser.run("return document.getElementById('bar').offsetHeight")
        self.assertEqual((right - left, bottom - top), (width, bar_height), box)
        self.assertLess(bar_height, width / 4)
        vertical, horizontal = corner.split("-")
        self.assertEqual(top if vertical == "top" else 1080 - bottom, margin, box)
        self.assertEqual(left if horizontal == "left" else 1920 - right, margin, box)

    def test_a_bar_where_the_top_of_the_file_puts_it_on_a_transparent_page(self):
        shipped = (SOURCE_DIR / "venue" / "overlay.html").read_text()
        self.start()
        self.start_browser(transparent=True)
        self.open("overlay.html")
        self.wait_text("scoreA", "0")
        self.assertEqual([self.text(i) for i in ("nameA", "nameB", "scoreA", "scoreB", "clock")],
                         ["A", "B", "0", "0", "22:00"])
        for element in ("documentElement", "body"):
            self.assertEqual(self.browser.run(f"return getComputedStyle(document.{element}).backgroundColor"),
                             "rgba(0, 0, 0, 0)", element)
        self.check_bar_at(*self.placement(shipped))

        self.command("b")
        self.wait_text("scoreB", "1")
        self.check_clock_runs_with_the_program()
        self.assertEqual(len(self.streams()), 1)
        self.assertEqual(self.asked(), [])

        # Another corner and size, set at the top of the file.
        moved = shipped
        for name, value in (("CORNER", '"bottom-right"'), ("WIDTH_PX", "900"), ("MARGIN_PX", "24")):
            moved, count = re.subn(rf"^(\s*var {name} = ).+?;", rf"\g<1>{value};", moved, count=1, flags=re.M)
            self.assertEqual(count, 1, name)
        (self.tallion.workdir / "overlay.html").write_text(moved)
        self.browser.reload()
        wait_until(lambda: self.browser.run("return document.readyState") == "complete"
                   and self.text("scoreB") == "1", what="the moved bar to show the score")
        self.assertEqual(self.placement(moved), ("bottom-right", 900, 24))
        self.check_bar_at("bottom-right", 900, 24)


if __name__ == "__main__":
    unittest.main()
