#!/usr/bin/env python3
"""Redraws the README's screenshots of the running scoreboard.

Starts the real program under Xvfb at 1920 x 1080 and 1366 x 768 with the
ready-made working directory's settings, sets a game in progress through
the web control and the keyboard, and saves the screen to docs/.

    tools/screenshot.py [path/to/tallion]     (default: build/tallion)
"""
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
import harness  # noqa: E402


def shoot(binary, width, height):
    display = harness.Display(width, height)
    try:
        port = harness.free_port()
        settings = (ROOT / "venue" / "tallion.ini").read_text()
        settings = "\n".join(f"webport=127.0.0.1:{port}" if line.startswith("webport=") else line
                             for line in settings.splitlines())
        files = {"tallion.ini": settings}
        for path in (ROOT / "venue").rglob("*"):
            if path.is_file() and path.name != "tallion.ini":
                files[str(path.relative_to(ROOT / "venue"))] = path.read_bytes()
        harness.BINARY = str(binary)
        tallion = harness.Tallion(display, files=files)
        try:
            tallion.wait_for_window()
            for command in ["a"] * 3 + ["b"] * 2:
                try:
                    harness.http_get(port, f"/scoreboard.html?{command}")
                except OSError:
                    break  # no web control in this build: the scores stay 0
            display.move(width * 3 // 4, height * 9 // 10)  # over the controls: drawn undimmed
            # The repaints of the commands are posted; wait for a screen that
            # no longer changes.
            last = [None]

            def settled():
                data = display.screenshot().data
                same = data == last[0]
                last[0] = data
                return same
            harness.wait_until(settled, interval=0.3, what="the screen to settle")
            out = ROOT / "docs" / f"screenshot-{width}x{height}.png"
            display.save_screenshot(out)
            print(f"wrote {out}")
        finally:
            tallion.stop()
    finally:
        display.stop()


if __name__ == "__main__":
    binary = Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT / "build" / "tallion"
    for size in ((1920, 1080), (1366, 768)):
        shoot(binary.resolve(), *size)
