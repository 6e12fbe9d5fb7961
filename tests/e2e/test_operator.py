"""The operator runs a game with the mouse and the keyboard on the real
window; the scores are read back through the web control, the clock off the
screen."""
import unittest

from harness import CLOCK_AREA, POINTS, SCORE_A_AREA, OperatorTestCase, audible, tone_wav, wait_until


class MouseTest(OperatorTestCase):
    def test_clicks_in_the_halves_and_on_the_names(self):
        op = self.op
        op.click("half_a")
        op.click("half_a")
        op.click("half_b")
        op.wait_scores((2, 1))
        op.click("name_a")        # a drawn name lowers its side
        op.wait_scores((1, 1))
        op.click("name_b")
        op.wait_scores((1, 0))
        op.click("half_a", button=3)   # right click anywhere in a half lowers it
        op.wait_scores((0, 0))
        op.click("half_b")
        op.click("half_b")
        op.click("name_b", button=3)   # also on the name inside the half
        op.wait_scores((0, 1))

    def test_double_click_acts_twice(self):
        x, y = POINTS["half_b"]
        self.display.xdotool("mousemove", "--sync", x, y, "click", "--repeat", "2", "--delay", "80", "1")
        self.op.wait_scores((0, 2))

    def test_undo_takes_from_the_last_scorer(self):
        op = self.op
        op.click("half_a")
        op.click("half_b")
        op.click("half_b")
        op.wait_scores((1, 2))
        op.click("undo")
        op.click("undo")
        op.wait_scores((1, 0))

    def test_clock_wins_over_the_half_it_overlaps(self):
        op = self.op
        before = op.region(CLOCK_AREA)
        op.click("clock_over_half_a")  # starts the clock, adds no point
        wait_until(lambda: op.region(CLOCK_AREA) != before, what="the clock to run")
        op.click("clock")              # stops it
        op.wait_clock_stopped()
        self.assertEqual(op.scores(), (0, 0))

    def test_right_click_on_the_clock_over_a_half_lowers_and_asks_for_the_time(self):
        op = self.op
        op.click("half_a")
        op.wait_scores((1, 0))
        dialog = op.open_window(lambda: op.click("clock_over_half_a", button=3))
        self.assertEqual(dialog[1], "Enter Time Remaining")
        op.answer(dialog, "1:30")
        op.wait_clock("01:30")
        self.assertEqual(op.scores(), (0, 0))


class KeyboardTest(OperatorTestCase):
    def test_score_keys(self):
        op = self.op
        op.key("Control_L")
        op.wait_scores((1, 0))
        op.key("Control_R")
        op.wait_scores((1, 1))
        # right Control while the left one is held counts for A (the left
        # key's own press counts too)
        op.key("+Control_L", "Control_R", "-Control_L")
        op.wait_scores((3, 1))
        op.key("Control_R")   # the left key is up again: B
        op.wait_scores((3, 2))
        op.key("grave")
        op.wait_scores((2, 2))
        op.key("+Shift_L", "grave", "-Shift_L")
        op.wait_scores((1, 2))
        op.key("BackSpace")
        op.wait_scores((1, 1))
        op.key("x", "F2", "Return")   # keys without a binding change nothing
        op.key("Control_R")
        op.wait_scores((1, 2))

    def test_space_starts_and_stops_the_clock(self):
        op = self.op
        first = op.region(CLOCK_AREA)
        op.key("space")
        wait_until(lambda: op.region(CLOCK_AREA) != first, what="the clock to count down")
        op.key("space")
        op.wait_clock_stopped()
        self.assertIn(op.read_clock(), ("21:59", "21:58"))


class ClickSoundTest(OperatorTestCase):
    files = {"click.wav": tone_wav(0.2)}

    disk_audio = True

    def test_every_key_down_plays_the_click(self):
        self.assertFalse(audible(self.raw))
        self.op.key("x")   # a key without a binding clicks too
        wait_until(lambda: audible(self.raw), what="the click to reach the audio output")


class DialogTest(OperatorTestCase):
    def enter_time(self, text, key="Return"):
        dialog = self.op.open_window(lambda: self.op.click("clock", button=3))
        self.assertEqual(dialog[1], "Enter Time Remaining")
        self.op.answer(dialog, text, key)

    def test_time_entries(self):
        for text, shown in [("1:30", "01:30"), ("90", "90:00"), (":45", "00:45"), ("0:75", "01:15"),
                            ("abc", "00:00"), ("-1:30", "-00:30"), ("2:00", "02:00")]:
            with self.subTest(text=text):
                self.enter_time(text)
                self.op.wait_clock(shown)

    def test_time_entry_stops_a_running_clock_and_escape_means_ok(self):
        op = self.op
        first = op.region(CLOCK_AREA)
        op.key("space")
        wait_until(lambda: op.region(CLOCK_AREA) != first, what="the clock to count down")
        self.enter_time("", key="Escape")
        op.wait_clock("00:00")
        op.wait_clock_stopped()
        self.assertEqual(op.read_clock(), "00:00", "the time entry stops the clock")
        op.click("clock")     # starts again from 00:00: ends at once
        # The key after the click shows that the click has been handled.
        op.focus()
        op.key("Control_L")
        op.wait_scores((1, 0))
        op.wait_clock_stopped()
        self.assertEqual(op.read_clock(), "00:00")

    def test_score_entries(self):
        op = self.op
        for text, expected in [("12", 12), ("007", 7), ("-3", -3), ("", 0), ("5", 5), ("1 2", 5), ("1.5", 5),
                               ("x", 5)]:
            with self.subTest(text=text):
                dialog = op.open_window(lambda: op.click("score_a_button"))
                self.assertEqual(dialog[1], "Change Score for A")
                op.answer(dialog, text)
                op.wait_scores((expected, 0))
        dialog = op.open_window(lambda: op.click("score_b_button"))
        self.assertEqual(dialog[1], "Change Score for B")
        op.answer(dialog, "", key="Escape")
        op.wait_scores((5, 0))

    def test_rename_with_both_colour_choosers_cancelled(self):
        op = self.op
        op.click("half_a")
        before = self.display.screenshot()
        rename = op.open_window(lambda: op.click("rename_a"))
        op.answer(rename, "Northern Stars")
        background = wait_until(lambda: next((w for w in self.display.top_level_windows()
                                              if w[1] == "Select Background Colour"), None),
                                what="the background colour chooser")
        op.answer(background, key="Escape")
        text = wait_until(lambda: next((w for w in self.display.top_level_windows()
                                        if w[1] == "Select Text Colour"), None), what="the text colour chooser")
        op.answer(text, key="Escape")
        wait_until(lambda: self.display.screenshot().data != before.data, what="the new name on screen")
        op.wait_scores((1, 0))
        # The longer name reaches further left: a click there now lowers A.
        op.click((250, 60))
        op.wait_scores((0, 0))
        # The score dialog names the team by its new name.
        dialog = op.open_window(lambda: op.click("score_a_button"))
        self.assertEqual(dialog[1], "Change Score for Northern Stars")
        op.answer(dialog, "3")
        op.wait_scores((3, 0))


class ResetAndQuitTest(OperatorTestCase):
    def test_reset_shows_the_pattern_for_a_second_then_starts_afresh(self):
        op = self.op
        start_clock = op.region(CLOCK_AREA)
        # What 8888 and 55:55 look like on this screen, set through the dialogs.
        dialog = op.open_window(lambda: op.click("score_a_button"))
        op.answer(dialog, "8888")
        op.wait_scores((8888, 0))
        self.enter_time("55:55")
        wait_until(lambda: op.region(CLOCK_AREA) != start_clock, what="55:55")
        pattern_clock, pattern_score = op.region(CLOCK_AREA), op.region(SCORE_A_AREA)
        dialog = op.open_window(lambda: op.click("score_a_button"))
        op.answer(dialog, "2")
        self.enter_time("3:00")
        op.key("space")   # a running clock
        op.wait_scores((2, 0))

        op.click("reset")
        # The pattern lasts one second: each try reads the web page, or two
        # small areas of the screen, in a few milliseconds.
        wait_until(lambda: op.scores() == (8888, 8888), interval=0.01, what="8888 during Reset")
        wait_until(lambda: op.region(CLOCK_AREA) == pattern_clock and op.region(SCORE_A_AREA) == pattern_score,
                   timeout=2, interval=0.01, what="8888 and 55:55 on screen")
        op.wait_scores((0, 0))
        wait_until(lambda: op.region(CLOCK_AREA) == start_clock, what="22:00 after Reset")
        self.assertEqual(op.wait_clock_stopped(), start_clock, "the clock is stopped at 22:00 after Reset")

    enter_time = DialogTest.enter_time

    def test_quit_without_transparency_ends_the_program(self):
        self.op.click("quit")
        self.assertEqual(self.tallion.wait_exit(10), 0)


class SirenTest(OperatorTestCase):
    extra_settings = "siren=siren.wav\n"
    files = {"sounds/siren.wav": tone_wav(1.0)}

    disk_audio = True

    def test_the_clock_runs_out_stops_and_sounds_the_siren(self):
        op = self.op
        DialogTest.enter_time(self, "0:02")
        op.wait_clock("00:02")
        op.focus()
        op.key("space")    # no click.wav here: the only sound can be the siren
        # The clock stops at 00:00 and stays there, so a long wait costs
        # nothing; each reading takes a while on a busy machine.
        op.wait_clock("00:00", timeout=30)
        wait_until(lambda: audible(self.raw), timeout=3, what="the siren")
        op.wait_clock_stopped()
        self.assertEqual(op.read_clock(), "00:00", "the clock stays at 00:00")


if __name__ == "__main__":
    unittest.main()
