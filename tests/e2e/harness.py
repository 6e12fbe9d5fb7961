"""Runs the real Tallion program on a virtual display and drives it the way
an operator and a browser would: xdotool for the mouse and keys, HTTP for
the web control, screenshots for what is on the screen.

Every Tallion gets a fresh Xvfb display, a working directory of its own and,
when it needs web control, a free port on 127.0.0.1 only.
"""
import os
import re
import shutil
import socket
import subprocess
import tempfile
import time
import urllib.request
from pathlib import Path

BINARY = os.environ.get("TALLION_BINARY", "")
XCLOSE = os.environ.get("TALLION_XCLOSE", "")
SOURCE_DIR = Path(os.environ.get("TALLION_SOURCE_DIR", Path(__file__).resolve().parents[2]))
SCREEN_WIDTH, SCREEN_HEIGHT = 1920, 1080


def wait_until(predicate, timeout=10.0, interval=0.05, what="condition"):
    """Polls predicate until it returns something true; fails after timeout."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(interval)


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Display:
    """A fresh Xvfb display; Xvfb chooses a free display number itself."""

    def __init__(self, width=SCREEN_WIDTH, height=SCREEN_HEIGHT):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as r:
            number = r.readline().strip()
        if not number:
            self.process.kill()
            raise RuntimeError("Xvfb did not start")
        self.name = f":{number}"
        self.width, self.height = width, height

    def env(self):
        env = dict(os.environ)
        env["DISPLAY"] = self.name
        return env

    def run(self, *args, check=True, timeout=20):
        return subprocess.run(args, env=self.env(), capture_output=True, text=True, check=check, timeout=timeout)

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()

    # --- windows --------------------------------------------------------
    def top_level_windows(self):
        """(id, name, x, y, width, height) of every mapped top-level window,
        leaving out GTK's 1 x 1 helper window."""
        out = self.run("xwininfo", "-root", "-children").stdout
        windows = []
        for match in re.finditer(r"^\s+(0x[0-9a-f]+) (?:\"(.*?)\"|\(has no name\)).*?(\d+)x(\d+)\+(-?\d+)\+(-?\d+)",
                                 out, re.M):
            wid = match.group(1)
            info = self.run("xwininfo", "-id", wid, check=False).stdout
            if "IsViewable" not in info:
                continue
            width, height = int(match.group(3)), int(match.group(4))
            if width <= 1 and height <= 1:
                continue
            windows.append((int(wid, 16), match.group(2) or "", int(match.group(5)), int(match.group(6)),
                            width, height))
        return windows

    def find_window(self, name):
        for window in self.top_level_windows():
            if window[1] == name:
                return window
        return None

    # --- input ----------------------------------------------------------
    def xdotool(self, *args):
        return self.run("xdotool", *[str(a) for a in args]).stdout

    def click(self, x, y, button=1):
        self.move(x, y)
        self.xdotool("click", button)

    def move(self, x, y):
        # --sync waits for the pointer to arrive, and when it is there
        # already, for many seconds.
        if self.pointer() != (x, y):
            self.xdotool("mousemove", "--sync", x, y)

    def pointer(self):
        values = dict(line.split("=", 1) for line in self.xdotool("getmouselocation", "--shell").split())
        return int(values["X"]), int(values["Y"])

    def key(self, *keys):
        self.xdotool("key", *keys)

    def focus(self, window_id):
        self.xdotool("windowfocus", "--sync", window_id)

    def close_window(self, window_id):
        """Asks the window to close, as a window manager's close button would."""
        subprocess.run([XCLOSE, str(window_id)], env=self.env(), check=True, timeout=10)

    # --- screen ---------------------------------------------------------
    def screenshot(self):
        return Screenshot(self.run_bytes("import", "-window", "root", "-depth", "8", "rgb:-"),
                          self.width, self.height)

    def run_bytes(self, *args):
        return subprocess.run(args, env=self.env(), capture_output=True, check=True, timeout=30).stdout

    def save_screenshot(self, path):
        self.run("import", "-window", "root", str(path))


class Screenshot:
    def __init__(self, data, width, height):
        self.data, self.width, self.height = data, width, height

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])


class Tallion:
    """The program running in a working directory of its own.

    settings: text of tallion.ini, or None for no settings file.
    files: extra files to put into the working directory {relative path: bytes or str}.
    """

    def __init__(self, display, settings=None, files=None, env=None):
        self.display = display
        self.workdir = Path(tempfile.mkdtemp(prefix="tallion-e2e-"))
        if settings is not None:
            (self.workdir / "tallion.ini").write_text(settings)
        for name, content in (files or {}).items():
            path = self.workdir / name
            path.parent.mkdir(parents=True, exist_ok=True)
            if isinstance(content, str):
                content = content.encode()
            path.write_bytes(content)
        self.stdout = open(self.workdir / "stdout.txt", "w+")
        self.stderr = open(self.workdir / "stderr.txt", "w+")
        process_env = display.env()
        process_env.update(env or {})
        self.process = subprocess.Popen([BINARY], cwd=self.workdir, env=process_env,
                                        stdout=self.stdout, stderr=self.stderr)
        self.window = None

    def wait_for_window(self, timeout=15):
        def shown():
            if self.process.poll() is not None:
                raise AssertionError(f"tallion exited early with {self.process.returncode}: {self.stderr_text()}")
            return self.display.find_window("Tallion")
        self.window = wait_until(shown, timeout, what="the Tallion window")
        return self.window

    def stderr_text(self):
        self.stderr.flush()
        return (self.workdir / "stderr.txt").read_text(errors="replace")

    def close(self):
        self.display.close_window(self.window[0])

    def wait_exit(self, timeout=10):
        return self.process.wait(timeout)

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.stdout.close()
        self.stderr.close()
        shutil.rmtree(self.workdir, ignore_errors=True)


def http_get(port, target, timeout=5.0, method="GET"):
    """(status, body bytes) of a request to 127.0.0.1."""
    request = urllib.request.Request(f"http://127.0.0.1:{port}{target}", method=method)
    with urllib.request.urlopen(request, timeout=timeout) as response:
        return response.status, response.read()
