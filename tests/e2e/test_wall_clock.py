"""The PC's clock is stepped while the game clock runs (a time sync, someone
setting the time). The game clock counts on the monotonic clock and goes on
as if nothing happened; counted on the wall clock, a step back of five
minutes turned a running 21:58 into 26:56.

libfaketime steps the wall clock for the program alone and leaves its
monotonic clock alone (FAKETIME_DONT_FAKE_MONOTONIC); it reads the step
from a file that the test rewrites while the program runs."""
import shutil
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

from harness import OperatorTestCase, wait_until

LIBRARY_NAME = "libfaketimeMT.so.1"
START = 22 * 60  # the clock's start, in seconds


def find_libfaketime():
    """The multithreaded libfaketime, wherever this machine's architecture
    keeps it: from the file list of Debian's libfaketime package, else in
    the multiarch library folder; None when neither has it."""
    def output(*command):
        try:
            return subprocess.run(command, capture_output=True, text=True, timeout=30).stdout
        except OSError:
            return ""
    candidates = [Path(line) for line in output("dpkg-query", "-L", "libfaketime").splitlines()
                  if line.endswith("/" + LIBRARY_NAME)]
    triplet = output("gcc", "-print-multiarch").strip()
    if triplet:
        candidates.append(Path("/usr/lib", triplet, "faketime", LIBRARY_NAME))
    return next((path for path in candidates if path.is_file()), None)


def seconds(clock_text):
    """Seconds of a clock text such as "21:58", or None for a misread."""
    minutes, _, rest = clock_text.partition(":")
    if not (minutes.isdigit() and rest.isdigit() and len(rest) == 2):
        return None
    return int(minutes) * 60 + int(rest)


class WallClockStepTest(OperatorTestCase):

    def setUp(self):
        # A missing tool fails the test, as everywhere in the suite:
        # scripts/deps.sh test installs it.
        libfaketime = find_libfaketime()
        if libfaketime is None:
            self.fail(f"{LIBRARY_NAME} not found: install Debian's faketime (scripts/deps.sh test)")
        folder = Path(tempfile.mkdtemp(prefix="tallion-faketime-"))
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        self.step_file = folder / "step"
        self.step_wall_clock("+0")
        self.env = {"LD_PRELOAD": str(libfaketime), "FAKETIME_TIMESTAMP_FILE": str(self.step_file),
                    "FAKETIME_NO_CACHE": "1", "FAKETIME_DONT_FAKE_MONOTONIC": "1"}
        super().setUp()

    def step_wall_clock(self, offset):
        """Sets the program's wall clock off the real one, e.g. "-5m"."""
        self.step_file.write_text(offset + "\n")

    def assert_clock_keeps_to_real_time(self, started, what, span=2.5):
        """Over span seconds (the program ticks twice a second), every
        reading of the clock shows the start less the real time that the
        clock has run. started is the span in which the clock started (from
        the key press to the first reading that saw it run), and each
        reading takes time of its own (a screenshot and its OCR, slow on a
        busy machine): the clock counted between the earliest and the latest
        moment either allows, give or take its whole-second steps. A
        wall-clock step would show as 300 s."""
        first_possible, last_possible = started
        readings = []
        deadline = time.monotonic() + span
        while time.monotonic() < deadline or not readings:
            self.assertLess(time.monotonic(), deadline + 20, f"{what}: no reading of the clock")
            before = time.monotonic()
            shown = seconds(self.op.read_clock())
            after = time.monotonic()
            if shown is not None:
                readings.append((shown, START - (after - first_possible), START - (before - last_possible)))
        for shown, least, most in readings:
            self.assertTrue(least - 2 <= shown <= most + 2,
                            f"{what}: the clock shows {shown // 60:02}:{shown % 60:02}, expected between "
                            f"{int(least) // 60:02}:{int(least) % 60:02} and {int(most) // 60:02}:{int(most) % 60:02}")

    def test_steps_of_the_wall_clock_leave_the_game_clock_alone(self):
        op = self.op
        # The steps reach the program only through the library.
        maps = Path(f"/proc/{self.tallion.process.pid}/maps").read_text()
        self.assertTrue(LIBRARY_NAME in maps, f"{LIBRARY_NAME} is not loaded into the program")
        pressed = time.monotonic()
        op.key("space")
        wait_until(lambda: seconds(op.read_clock()) in range(START - 10, START), interval=0.2,
                   what="the clock to run")
        started = (pressed, time.monotonic())
        wait_until(lambda: seconds(op.read_clock()) in range(START - 10, START - 1), interval=0.2,
                   what="the clock to run for two seconds")
        self.assert_clock_keeps_to_real_time(started, "before any step")
        self.step_wall_clock("-5m")
        self.assert_clock_keeps_to_real_time(started, "after the wall clock went back 5 minutes")
        self.step_wall_clock("+5m")
        self.assert_clock_keeps_to_real_time(started, "after it went 5 minutes ahead")


if __name__ == "__main__":
    unittest.main()
