"""What the running scoreboard shows: the controls dim after the start-up
period while the pointer is away from them, and come back when it returns;
what a change of a score leaves on the screen is what a repaint of the whole
window shows."""
import time
import unittest

from harness import Display, OperatorTestCase, Tallion, http_get, wait_until

SETTINGS = """webport=
[Colours]
score=255,210,0
time=255,255,255
teamA=255,255,255
teamABackground=190,30,45
teamB=255,255,255
teamBBackground=20,80,200
"""

# Inside the fill of the "Quit" button at 1920 x 1080, above its label.
QUIT_FILL = (1718 + 96, 1006 + 4)
NORMAL_FILL = (5, 5, 30)
DIMMED_FILL = (0, 0, 3)
BUTTON_FILLS = (NORMAL_FILL, DIMMED_FILL)

# The start-up period: the program starts its timer before its window
# appears, so the controls cannot dim earlier than this after it was started.
STARTUP_PERIOD = 4.0

# Where the digits of a score differ between values, below the team name
# (the part of the score that every repaint of it has always covered).
DIGITS_A = (240, 300, 480, 400)
DIGITS_B = (1200, 300, 480, 400)
# Everything above the control strip: the names and the scores, up to the
# top of the screen, where the tops of the digits are.
SCORES_AND_NAMES = (0, 0, 1920, 756)


def region(shot, area):
    x, y, w, h = area
    return b"".join(shot.data[((y + row) * shot.width + x) * 3:((y + row) * shot.width + x + w) * 3]
                    for row in range(h))


def differing_rows(first, second, area):
    """The rows of the area (screen y) in which two screenshots differ."""
    x, y, w, h = area
    return [y + row for row in range(h)
            if region(first, (x, y + row, w, 1)) != region(second, (x, y + row, w, 1))]


class DimmingTest(unittest.TestCase):
    def setUp(self):
        self.display = Display()
        self.addCleanup(self.display.stop)

    def fill(self):
        return self.display.screenshot().pixel(*QUIT_FILL)

    def look_inside_the_startup_period(self):
        """Starts the program, moves the pointer away from the controls and
        returns (the Quit button's fill, seconds since the start) from the
        first screenshot known to show the controls painted after the
        program saw the pointer leave; None when no such screenshot was
        finished within the start-up period."""
        started = time.monotonic()
        tallion = Tallion(self.display, settings=SETTINGS)
        self.addCleanup(tallion.stop)
        tallion.wait_for_window()
        first = wait_until(lambda: (lambda shot: shot.pixel(*QUIT_FILL) in BUTTON_FILLS and shot)(
            self.display.screenshot()), what="the first paint")
        # A click in half A: the pointer moves away from the controls, then
        # the release raises A. The program takes the two in this order, so
        # once the new score is on the screen, the controls have been painted
        # since the pointer left them.
        self.display.click(200, 400)
        while True:
            shot = self.display.screenshot()
            seen = time.monotonic() - started
            if region(shot, DIGITS_A) != region(first, DIGITS_A):
                return (shot.pixel(*QUIT_FILL), seen) if seen < STARTUP_PERIOD else None
            if seen > STARTUP_PERIOD:
                return None

    def test_controls_stay_normal_during_startup_with_the_pointer_away(self):
        # On a machine too busy to show the first paint within the period the
        # look proves nothing; a fresh program gets another go, and a machine
        # that never manages fails the test instead of passing it unseen.
        look = self.look_inside_the_startup_period()
        for _ in range(2):
            if look:
                break
            self.doCleanups()
            self.setUp()
            look = self.look_inside_the_startup_period()
        self.assertIsNotNone(look, "no picture of the controls within the start-up period in three starts")
        fill, seen = look
        self.assertEqual(fill, NORMAL_FILL, f"the controls dimmed {seen:.2f} s after the start")

    def test_controls_dim_after_startup_and_return_when_the_pointer_comes_back(self):
        started = time.monotonic()
        tallion = Tallion(self.display, settings=SETTINGS)
        self.addCleanup(tallion.stop)
        tallion.wait_for_window()
        self.display.move(960, 300)  # away from the control strip
        wait_until(lambda: self.fill() in BUTTON_FILLS, what="the first paint")

        def dimmed_by():
            """When the screenshot that first shows them dimmed was finished."""
            dimmed = self.fill() == DIMMED_FILL
            return dimmed and time.monotonic() - started
        seen = wait_until(dimmed_by, timeout=15, what="the controls to dim")
        self.assertGreaterEqual(seen, STARTUP_PERIOD, "dimmed within the start-up period")
        self.display.move(960, 900)  # into the strip
        wait_until(lambda: self.fill() == NORMAL_FILL, what="the controls to return")
        self.display.move(960, 500)
        wait_until(lambda: self.fill() == DIMMED_FILL, what="the controls to dim again")
        self.assertIsNone(tallion.process.poll())


class ScoreOnScreenTest(OperatorTestCase):
    """A score's change repaints only part of the window; the screen must
    then look exactly as after a repaint of all of it."""

    def setUp(self):
        super().setUp()
        # The pointer rests over the controls, which therefore never dim.
        self.display.move(1000, 770)
        wait_until(lambda: self.display.screenshot().pixel(*QUIT_FILL) == NORMAL_FILL, what="the controls' look")

    def command(self, *commands):
        for command in commands:
            http_get(self.port, f"/scoreboard.html?{command}")

    def full_repaint(self):
        """The screen after the window has painted all of itself anew:
        xrefresh maps a window over the whole screen and takes it away again,
        which hands the scoreboard an exposure of its whole window. Its
        repaint copies the window to the screen in one piece, so once the
        Quit button shows its fill again, all of it is there."""
        self.display.run("xrefresh", "-solid", "red")
        return wait_until(lambda: (lambda shot: shot.pixel(*QUIT_FILL) in BUTTON_FILLS
                                   and shot.pixel(1900, 5) != (255, 0, 0) and shot)(self.display.screenshot()),
                          what="the whole window to be repainted")

    def assert_like_a_full_repaint(self, shot, what):
        full = self.full_repaint()
        rows = differing_rows(shot, full, SCORES_AND_NAMES)
        if rows:
            self.fail(f"after {what}, rows {rows[0]} to {rows[-1]} differ from a full repaint")
        self.assertEqual(shot.data, full.data, f"after {what}, the screen differs from a full repaint")

    def test_scores_on_screen_after_web_commands_and_a_key_equal_a_full_repaint(self):
        op = self.op
        # What B shows at 10, from a full repaint: seeing it later tells that
        # the last of a burst of commands (B's tenth) has reached the screen.
        self.command(*["b"] * 10)
        op.wait_scores((0, 10))
        b_at_10 = region(self.full_repaint(), DIGITS_B)
        self.command(*["error"] * 10)
        op.wait_scores((0, 0))
        self.full_repaint()

        # A burst: the web threads hand the repaints over to the window,
        # which gathers them for up to 100 ms. A's 7 becomes a 6, whose
        # top differs from the 7's; B counts through 9 to 10.
        self.command(*["a"] * 7, "error", *["b"] * 10)
        op.wait_scores((6, 10))
        shot = wait_until(lambda: (lambda s: region(s, DIGITS_B) == b_at_10 and s)(self.display.screenshot()),
                          what="the burst's last repaint")
        self.assert_like_a_full_repaint(shot, "7 x a, error, 10 x b from the web")

        # A key: the repaint is asked for on the window's own thread.
        before = region(self.display.screenshot(), DIGITS_A)
        op.focus()
        op.key("grave")  # lowers A: 6 to 5
        op.wait_scores((5, 10))
        shot = wait_until(lambda: (lambda s: region(s, DIGITS_A) != before and s)(self.display.screenshot()),
                          what="the key's repaint")
        self.assert_like_a_full_repaint(shot, "the key that lowers A")
        self.assertEqual(self.tallion.process.poll(), None)


if __name__ == "__main__":
    unittest.main()
