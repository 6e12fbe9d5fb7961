"""Which screen the scoreboard fills, on a desktop of two monitors side by
side: a 1920 x 1080 primary and a 1280 x 720 second screen right of it
(harness.MonitorsDisplay). screen=N puts the board, the Help window and the
sound board on screen N; a value that names no screen there is puts them on
the primary and says so on standard error, also on a one-monitor Xvfb
display; without the key the board fills the primary."""
import unittest

from harness import (Display, MonitorsDisplay, Operator, SCORES_PAGE, Tallion, scoreboard_settings,
                     wait_until)

PRIMARY = (0, 0, 1920, 1080)
SECOND = (1920, 0, 1280, 720)
# The colours of scoreboard_settings().
TEAM_A_BACKGROUND = (190, 30, 45)
TEAM_B_BACKGROUND = (20, 80, 200)
CLOCK = (255, 255, 255)
# The "Quit" button's fill, normal and dimmed.
QUIT_FILLS = ((5, 5, 30), (0, 0, 3))
PANEL_OUTLINE = (40, 80, 255)
PANEL_OPACITY = 246  # of 255: a panel shows a little of the black behind it

NOT_A_NUMBER = "tallion.ini: screen is not a screen number (1 or more): the scoreboard fills screen 1, the primary."


def panel_rect(screen):
    """Where Help and the sound board open: two thirds of the screen in each
    direction, centred on it."""
    x, y, width, height = screen
    w, h = 2 * width // 3, 2 * height // 3
    return x + width // 2 - w // 2, y + height // 2 - h // 2, w, h


def quit_fill_point(screen):
    """A point inside the "Quit" button's fill, above its label: the button
    stands at the bottom right, 1 % of the height from the edges, 18 % of
    the height wide and 6 % high."""
    x, y, width, height = screen
    u1, u6 = height // 100, 6 * height // 100
    return x + width - u1 - 3 * u6 + 3 * u6 // 2, y + height - u1 - u6 + 4


def sound_icon_point(screen):
    """The middle of the sound icon, right of the "B Score" button."""
    x, y, width, height = screen
    u1, u6, p5 = height // 100, 6 * height // 100, 5 * height // 100
    return x + 4 * u1 + 6 * u6 - 1 + p5 // 2, y + height - u1 - u6 + u6 // 2


def has_colour(shot, area, rgb):
    """Whether any pixel of an (x, y, width, height) area of the shot is of the colour."""
    x0, y0, width, height = area
    return any(shot.pixel(x, y) == rgb for y in range(y0, y0 + height, 2) for x in range(x0, x0 + width))


def two_monitors():
    display = MonitorsDisplay(((1920, 1080), (1280, 720)))
    assert display.monitors == [PRIMARY, SECOND], display.monitors
    return display


class ScreensTest(unittest.TestCase):

    def start(self, display, extra):
        tallion = Tallion(display, settings=scoreboard_settings(0, extra), files={"scoreboard.html": SCORES_PAGE})
        self.addCleanup(tallion.stop)
        tallion.wait_for_window()
        return tallion

    def new_display(self, make):
        display = make()
        self.addCleanup(display.stop)
        return display

    def screen_lines(self, tallion):
        """What the program said on standard error about the screen key."""
        return [line for line in tallion.stderr_text().splitlines() if line.startswith("tallion.ini: screen")]

    def assert_board_on(self, display, screen):
        """The scoreboard is painted on the screen: the team boxes' colours
        at the top of each half, the clock's white text in the middle of the
        bottom, the "Quit" button's fill."""
        x, y, width, height = screen
        qx, qy = quit_fill_point(screen)
        wait_until(lambda: display.grab(qx, qy, 1, 1).pixel(qx, qy) in QUIT_FILLS, what="the first paint")
        shot = display.grab(*screen)
        name_band = 12 * height // 100
        self.assertTrue(has_colour(shot, (x, y, width // 2, name_band), TEAM_A_BACKGROUND), "A's box")
        self.assertTrue(has_colour(shot, (x + width // 2, y, width // 2, name_band), TEAM_B_BACKGROUND), "B's box")
        self.assertFalse(has_colour(shot, (x, y, width // 2, name_band), TEAM_B_BACKGROUND), "B's box in A's half")
        # The clock's middle quarter, clear of the buttons' white labels.
        clock_band = (x + 3 * width // 8, y + 60 * height // 100, width // 4, 40 * height // 100)
        self.assertTrue(has_colour(shot, clock_band, CLOCK), "the clock's text")

    def open_panel(self, display, title, action):
        """Does the action, and returns the panel window it opened once its
        frame line is painted."""
        action()
        panel = wait_until(lambda: display.find_window(title), what=f"the {title} window")
        x, y, _, height = panel[2:]
        outline = tuple(c * PANEL_OPACITY // 255 for c in PANEL_OUTLINE)
        wait_until(lambda: all(abs(a - b) <= 1 for a, b in zip(display.grab(x + 1, y + height // 2, 1, 1).pixel(
            x + 1, y + height // 2), outline)), what=f"the {title} window's frame line")
        return panel

    def test_the_board_and_its_panels_open_on_the_screen_named(self):
        for extra, screen in (("screen=2", SECOND), ("screen=1", PRIMARY), ("screen=002", SECOND)):
            with self.subTest(extra):
                display = self.new_display(two_monitors)
                tallion = self.start(display, extra)
                self.assertEqual(tallion.window[2:], screen)
                self.assertEqual(self.screen_lines(tallion), [])
                self.assert_board_on(display, screen)

                # Clicks land where the board is drawn: one in A's half scores for A.
                operator = Operator(tallion, tallion.port)
                x, y, width, height = screen
                display.click(x + width // 4, y + height // 3)
                operator.wait_scores((1, 0))

                def press_f1():
                    display.focus(tallion.window[0])
                    display.key("F1")
                help_window = self.open_panel(display, "Help", press_f1)
                self.assertEqual(help_window[2:], panel_rect(screen))
                press_f1()
                wait_until(lambda: display.find_window("Help") is None, what="the Help window to close")

                board = self.open_panel(display, "SoundBoard", lambda: display.click(*sound_icon_point(screen)))
                self.assertEqual(board[2:], panel_rect(screen))

    def test_a_value_that_names_no_screen_gives_the_primary_and_says_so(self):
        one_monitor = Display
        for make, extra, line in (
                (two_monitors, "screen=3",
                 "tallion.ini: screen=3, but this computer has 2 screens: the scoreboard fills screen 1, the primary."),
                (one_monitor, "screen=2",
                 "tallion.ini: screen=2, but this computer has 1 screen: the scoreboard fills screen 1, the primary."),
                (two_monitors, "screen=0", NOT_A_NUMBER),
                (two_monitors, "screen=second", NOT_A_NUMBER),
                (two_monitors, "screen=", NOT_A_NUMBER)):
            with self.subTest(extra, monitors=make.__name__):
                display = self.new_display(make)
                tallion = self.start(display, extra)
                self.assertEqual(tallion.window[2:], PRIMARY)
                self.assertEqual(self.screen_lines(tallion), [line])
                self.assert_board_on(display, PRIMARY)

    def test_without_the_key_the_board_fills_the_primary(self):
        # On X11 the toolkit's screen size is the box round every monitor
        # (3200 x 1080 here): the board keeps to the primary all the same.
        display = self.new_display(two_monitors)
        self.assertEqual((display.width, display.height), (3200, 1080))
        tallion = self.start(display, "")
        self.assertEqual(tallion.window[2:], PRIMARY)
        self.assertEqual(self.screen_lines(tallion), [])
        self.assert_board_on(display, PRIMARY)


if __name__ == "__main__":
    unittest.main()
