"""The sound board on a 1920 x 1080 screen: opened once from the sound icon,
its tiles playing their files (SDL's disk audio driver writes what plays to
a file), closed by "OK", by any key, and with the scoreboard."""
import array
import io
import math
import os
import struct
import unittest
import wave

from harness import ProgramTestCase, wait_until

SOUND_ICON = (423 + 27, 1011 + 27)  # centre of the icon's rectangle
HELP_BUTTON = (497 + 16, 1038 + 16)
BOARD_GEOMETRY = (320, 180, 1280, 720)
MARGIN, PITCH, TILE_WIDTH, TILE_HEIGHT = 12, 80, 215, 55
OK_BUTTON = (12, 653, 215, 55)
# Audio as SDL writes it: 16-bit stereo at 44100 Hz.
BYTES_PER_SECOND = 44100 * 2 * 2


def wav(seconds, frequency, amplitude):
    """A 16-bit mono WAV file of a sine tone; amplitude 0 gives silence."""
    rate = 22050
    frames = b"".join(struct.pack("<h", round(amplitude * math.sin(2 * math.pi * frequency * i / rate)))
                      for i in range(int(seconds * rate)))
    out = io.BytesIO()
    with wave.open(out, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(frames)
    return out.getvalue()


def tile_centre(slot):
    """Screen position of the middle of a tile cell of the board in its first place."""
    column, row = divmod(slot, 8)
    x = BOARD_GEOMETRY[0] + MARGIN + column * 3 * PITCH + TILE_WIDTH // 2
    y = BOARD_GEOMETRY[1] + MARGIN + row * PITCH + TILE_HEIGHT // 2
    return x, y


class SoundBoardTest(ProgramTestCase):

    def boards(self):
        return [w for w in self.display.top_level_windows() if w[1] == "SoundBoard"]

    def open_board(self):
        self.display.click(*SOUND_ICON)
        return wait_until(lambda: self.boards() and self.boards()[0], what="the sound board")

    def wait_board_gone(self):
        wait_until(lambda: not self.boards(), what="the sound board to close")

    def test_the_sound_icon_opens_one_board(self):
        tallion = self.start()
        board = self.open_board()
        self.assertEqual(board[2:], BOARD_GEOMETRY)
        self.display.click(*SOUND_ICON)
        # The Help window opening afterwards shows that the second click
        # on the icon has been handled.
        self.display.click(*HELP_BUTTON)
        wait_until(lambda: self.display.find_window("Help"), what="the Help window")
        self.assertEqual([w[0] for w in self.boards()], [board[0]])
        self.assertIsNone(tallion.process.poll())
        self.assertNotIn("assert", tallion.stderr_text())

    def test_a_tile_plays_its_file_and_a_gap_plays_nothing(self):
        tallion = self.start(files={"sounds/tone.wav": wav(0.3, 440, 12000),
                                    "sounds/quiet.wav": wav(0.3, 440, 0)},
                             env={"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": "audio.raw"})
        # The board lays its tiles out in the order the folder is listed.
        listed = [name for name in os.listdir(tallion.workdir / "sounds") if not name.startswith(".")]
        tone, quiet = tile_centre(listed.index("tone.wav")), tile_centre(listed.index("quiet.wav"))
        output = tallion.workdir / "audio.raw"

        def audio():
            data = array.array("h")
            if output.exists():
                raw = output.read_bytes()
                data.frombytes(raw[:len(raw) // 2 * 2])
            return data

        self.open_board()
        # Between the two tiles (both are in the first column), then the
        # silent one: audio starts with the first sound, and whatever played
        # first is in the first second.
        self.display.click(tone[0], (tone[1] + quiet[1]) // 2)
        self.display.click(*quiet)
        wait_until(lambda: len(audio()) * 2 >= BYTES_PER_SECOND, what="a second of audio output")
        self.assertLessEqual(max(abs(s) for s in audio()), 200, "nothing audible may have played")

        self.display.click(*tone)
        wait_until(lambda: max((abs(s) for s in audio()), default=0) > 2000, what="the tone to play")
        self.assertIsNone(tallion.process.poll())

    def test_ok_and_any_key_close_the_board(self):
        tallion = self.start()
        self.open_board()
        self.display.click(BOARD_GEOMETRY[0] + OK_BUTTON[0] + OK_BUTTON[2] // 2,
                           BOARD_GEOMETRY[1] + OK_BUTTON[1] + OK_BUTTON[3] // 2)
        self.wait_board_gone()
        for key in ("Shift_L", "Escape"):
            with self.subTest(key=key):
                board = self.open_board()
                self.display.focus(board[0])
                self.display.key(key)
                self.wait_board_gone()
        self.assertIsNone(tallion.process.poll())

    def test_the_board_closes_with_the_scoreboard(self):
        tallion = self.start()
        self.open_board()
        tallion.close()
        self.assertEqual(tallion.wait_exit(10), 0)
        self.assertEqual(self.display.top_level_windows(), [])


if __name__ == "__main__":
    unittest.main()
