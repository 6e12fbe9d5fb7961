"""What the running scoreboard shows: the controls dim after the start-up
period while the pointer is away from them, and come back when it returns."""
import time
import unittest

from harness import Display, Tallion, wait_until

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


class DimmingTest(unittest.TestCase):
    def setUp(self):
        self.display = Display()
        self.addCleanup(self.display.stop)

    def fill(self):
        return self.display.screenshot().pixel(*QUIT_FILL)

    def test_controls_dim_after_startup_and_return_when_the_pointer_comes_back(self):
        started = time.monotonic()
        tallion = Tallion(self.display, settings=SETTINGS)
        self.addCleanup(tallion.stop)
        tallion.wait_for_window()
        self.display.move(960, 300)  # away from the control strip
        fill = wait_until(lambda: self.fill() != (0, 0, 0) and self.fill(), what="the first paint")
        if time.monotonic() - started < 3.0:
            self.assertEqual(fill, NORMAL_FILL, "no dimming during the start-up period")

        wait_until(lambda: self.fill() == DIMMED_FILL, timeout=10, what="the controls to dim")
        self.display.move(960, 900)  # into the strip
        wait_until(lambda: self.fill() == NORMAL_FILL, what="the controls to return")
        self.display.move(960, 500)
        wait_until(lambda: self.fill() == DIMMED_FILL, what="the controls to dim again")
        self.assertIsNone(tallion.process.poll())


if __name__ == "__main__":
    unittest.main()
