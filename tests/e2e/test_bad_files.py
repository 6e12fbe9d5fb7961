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

from harness import (POINTS, SCORES_PAGE, Display, Operator, Tallion, free_port, scoreboard_settings, tone_wav,
                     wait_until)

# The sound board, as test_soundboard.py knows it.
BOARD_GEOMETRY = (320, 180, 1280, 720)
MARGIN, PITCH, TILE_WIDTH, TILE_HEIGHT = 12, 80, 215, 55
# What Quit may take to end the program.
QUIT_LIMIT = 3.0


def tile_centre(slot):
    """Screen position of the middle of a sound board tile."""
    column, row = divmod(slot, 8)
    return (BOARD_GEOMETRY[0] + MARGIN + column * 3 * PITCH + TILE_WIDTH // 2,
            BOARD_GEOMETRY[1] + MARGIN + row * PITCH + TILE_HEIGHT // 2)


class BadSoundFileTest(unittest.TestCase):

    def start(self, env, files=None):
        self.display = Display()
        self.addCleanup(self.display.stop)
        self.port = free_port()
        all_files = {"scoreboard.html": SCORES_PAGE}
        all_files.update(files or {})
        self.tallion = Tallion(self.display, settings=scoreboard_settings(self.port), files=all_files, env=env)
        self.addCleanup(self.tallion.stop)
        self.tallion.wait_for_window()
        self.op = Operator(self.tallion, self.port)
        wait_until(self._answers, what="the web control")
        self.op.wait_painted()
        self.op.focus()

    def _answers(self):
        try:
            return self.op.scores() is not None
        except OSError:
            return False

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
        return took

    def test_a_fifo_as_the_key_click_does_not_keep_the_program_from_ending(self):
        self.start(env={"SDL_AUDIODRIVER": "dummy"})
        os.mkfifo(self.tallion.workdir / "click.wav")
        self.op.key("Control_L")
        self.op.key("Control_L")
        self.op.wait_scores((2, 0))   # both presses were handled (and clicked)
        self.quit_and_time_the_end()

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
        self.op.focus()
        self.quit_and_time_the_end()


if __name__ == "__main__":
    unittest.main()
