"""Left Control held while the scoreboard gets the focus back. The press
went to another window (here the Help window, which any key closes), so the
scoreboard never saw it; it asks the system for the key's state when it
gains the focus, and a right Control press then scores for A, not B."""
import unittest

from harness import OperatorTestCase, wait_until


class LeftControlThroughFocusTest(OperatorTestCase):

    def setUp(self):
        super().setUp()
        # Whatever happens, no key stays held on the display.
        self.addCleanup(lambda: self.display.key("-Control_L"))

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
