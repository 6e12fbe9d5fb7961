"""Start-up and shutdown of the real program on a 1920 x 1080 screen."""
import time
import unittest

from harness import ProgramTestCase, wait_until


class StartupTest(ProgramTestCase):

    def test_empty_working_directory_opens_one_full_screen_window(self):
        tallion = self.start()
        # Give a late dialog (message box, assertion) the chance to appear.
        time.sleep(1.5)
        windows = self.display.top_level_windows()
        self.assertEqual([(w[1], w[2], w[3], w[4], w[5]) for w in windows],
                         [("Tallion", 0, 0, 1920, 1080)], f"windows on screen: {windows}")
        self.assertIsNone(tallion.process.poll(), "the program must stay up")
        self.assertNotIn("assertion", tallion.stderr_text())

    def test_closing_the_window_ends_the_program_with_status_0(self):
        tallion = self.start()
        tallion.close()
        self.assertEqual(tallion.wait_exit(10), 0)
        wait_until(lambda: self.display.find_window("Tallion") is None, what="the window to go")

    def test_malformed_settings_file_still_starts(self):
        tallion = self.start(settings="\x01\x02[[[=\n=\n[Colours]\nscore=1,2\nwebport=abc\n")
        self.assertIsNone(tallion.process.poll())
        tallion.close()
        self.assertEqual(tallion.wait_exit(10), 0)


if __name__ == "__main__":
    unittest.main()
