"""Left Control held while the scoreboard gets the focus back. The press
went to another window (here the Help window, which any key closes), so the
scoreboard never saw it; it asks the system for the key's state when it
gains the focus, and a right Control press then scores for A, not B."""
import unittest

from harness import SCORES_PAGE, Display, Operator, Tallion, free_port, scoreboard_settings, wait_until


class LeftControlThroughFocusTest(unittest.TestCase):

    def setUp(self):
        self.display = Display()
        self.addCleanup(self.display.stop)
        self.port = free_port()
        self.tallion = Tallion(self.display, settings=scoreboard_settings(self.port),
                               files={"scoreboard.html": SCORES_PAGE})
        self.addCleanup(self.tallion.stop)
        self.tallion.wait_for_window()
        self.op = Operator(self.tallion, self.port)
        wait_until(self._answers, what="the web control")
        self.op.wait_painted()
        self.op.focus()
        # Whatever happens, no key stays held on the display.
        self.addCleanup(lambda: self.display.key("-Control_L"))

    def _answers(self):
        try:
            return self.op.scores() is not None
        except OSError:
            return False

    def test_left_control_held_while_help_closes_still_counts_for_a(self):
        op = self.op
        op.key("F1")
        help_window = wait_until(lambda: self.display.find_window("Help"), what="the Help window")
        self.display.focus(help_window[0])
        op.key("+Control_L")   # the Help window takes the press and closes
        # The focus goes back to the scoreboard by itself.
        wait_until(lambda: self.display.find_window("Help") is None, what="the Help window to close")
        op.key("Control_R")
        op.wait_scores((1, 0))
        op.key("-Control_L")   # this release reaches the scoreboard
        op.key("Control_R")
        op.wait_scores((1, 1))


if __name__ == "__main__":
    unittest.main()
