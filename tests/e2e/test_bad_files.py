"""Sound files that never deliver: a FIFO (a named pipe) where the program
looks for a sound. Opened the ordinary way, a FIFO waits for a writer that
never comes; the sound player's thread waited inside the WAV loader, and
after Quit the program never ended, because its end waits for that thread.
Now only a regular file is read, and the open never waits.

The program gets an audio device (SDL's dummy or disk driver), as at a
venue: without one it never reaches the loader at all."""
import array
import os
import time
import unittest

from harness import (POINTS, SCORE_A_AREA, Display, Operator, Tallion, faults_reported, report, tone_wav,
                     wait_until)

# The sound board, as test_soundboard.py knows it.
BOARD_GEOMETRY = (320, 180, 1280, 720)
MARGIN, PITCH, TILE_WIDTH, TILE_HEIGHT = 12, 80, 215, 55
# What Quit may take to end the program.
QUIT_LIMIT = 3.0
# No web control (an empty port list): stopping the idle web server takes
# about 2 s of every Quit, which would hide what the sounds add to it. The
# scores are read off the screen instead.
SETTINGS = "webport=\ntransparency=off\n[Colours]\nscore=255,210,0\n"


def tile_centre(slot):
    """Screen position of the middle of a sound board tile."""
    column, row = divmod(slot, 8)
    return (BOARD_GEOMETRY[0] + MARGIN + column * 3 * PITCH + TILE_WIDTH // 2,
            BOARD_GEOMETRY[1] + MARGIN + row * PITCH + TILE_HEIGHT // 2)


class BadSoundFileTest(unittest.TestCase):

    def start(self, env, files=None):
        self.display = Display()
        self.addCleanup(self.display.stop)
        self.tallion = Tallion(self.display, settings=SETTINGS, files=files, env=env)
        self.addCleanup(self.tallion.stop)
        self.tallion.wait_for_window()
        self.op = Operator(self.tallion, None)
        self.op.wait_painted()
        self.op.focus()

    def quit_and_time_the_end(self):
        """Clicks Quit; the seconds until the program ended with status 0."""
        started = time.monotonic()
        self.op.click("quit")
        try:
            status = self.tallion.wait_exit(QUIT_LIMIT + 2)
        except Exception:
            self.fail(f"the program did not end within {QUIT_LIMIT + 2} s of Quit")
        took = time.monotonic() - started
        self.assertEqual(status, 0)
        self.assertLess(took, QUIT_LIMIT)
        self.assertEqual(faults_reported(self.tallion.stderr_text()), [])
        return took

    def test_a_fifo_as_the_key_click_does_not_keep_the_program_from_ending(self):
        self.start(env={"SDL_AUDIODRIVER": "dummy"})
        os.mkfifo(self.tallion.workdir / "click.wav")
        before = self.op.region(SCORE_A_AREA)
        self.op.key("Control_L")
        self.op.key("Control_L")
        # A's score changes once the first press was handled (and clicked);
        # the second and then Quit follow in order.
        wait_until(lambda: self.op.region(SCORE_A_AREA) != before, what="A's score to change")
        took = self.quit_and_time_the_end()
        report(f"Quit with a FIFO as click.wav: the program ended {took:.2f} s after the click")

    def test_a_fifo_on_the_sound_board_holds_up_neither_the_sounds_after_it_nor_the_end(self):
        self.start(env={"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": "audio.raw"},
                   files={"sounds/tone.wav": tone_wav(0.3)})
        os.mkfifo(self.tallion.workdir / "sounds" / "pipe.wav")
        output = self.tallion.workdir / "audio.raw"

        def audible():
            if not output.exists():
                return False
            data = output.read_bytes()
            samples = array.array("h", data[:len(data) - len(data) % 2])
            return any(abs(s) > 200 for s in samples)

        # The board lays its tiles out in the order the folder is listed.
        listed = [name for name in os.listdir(self.tallion.workdir / "sounds") if not name.startswith(".")]
        self.display.click(*POINTS["sound_icon"])
        wait_until(lambda: self.display.find_window("SoundBoard"), what="the sound board")
        self.display.click(*tile_centre(listed.index("pipe.wav")))
        self.display.click(*tile_centre(listed.index("tone.wav")))
        wait_until(audible, timeout=10, what="the tone played after the FIFO")
        took = self.quit_and_time_the_end()
        report(f"Quit after a FIFO played from the sound board: the program ended {took:.2f} s after the click")


if __name__ == "__main__":
    unittest.main()
