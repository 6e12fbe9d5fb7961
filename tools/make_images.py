#!/usr/bin/env python3
"""Draws the installation's images into the ready-made working directory
venue/:

- "images/sound icon.png" and "images/sound icon dim.png": the scoreboard's
  sound-board icon, a speaker with three sound waves on a transparent
  background, in the colours of the drawn buttons (white and blue) and in
  their dimmed colours, which nearly vanish on black.
- "Norvane logo.jpg": the maker's logo for the Help window, on black like
  the window.

The icons are computed in plain Python (smooth edges from 4 x 4 samples per
pixel); the logo is drawn by ImageMagick's convert with the DejaVu fonts
(Debian packages imagemagick and fonts-dejavu-core; scripts/deps.sh assets
installs them). A run gives the same files again. Run again after changing
a design; the outputs are committed.

    tools/make_images.py [venue folder]     (default: venue/ of the project)
"""
import math
import shutil
import struct
import subprocess
import sys
import zlib
from pathlib import Path

ICON_SIZE = 128
SAMPLES = 4  # per pixel and axis

# The colours of the scoreboard's drawn controls, normal and dimmed.
NORMAL = {"speaker": (255, 255, 255), "waves": (40, 80, 255)}
DIMMED = {"speaker": (20, 20, 20), "waves": (4, 8, 25)}

# The speaker: a box and the cone that widens to the right.
SPEAKER = [(14, 46), (40, 46), (68, 16), (68, 112), (40, 82), (14, 82)]
WAVE_CENTRE = (62, 64)
WAVES = [(20, 28), (36, 44), (52, 60)]  # inner and outer radius of each arc
WAVE_ANGLE = math.radians(50)  # half the opening of the arcs


def inside_polygon(x, y, points):
    inside = False
    for (x1, y1), (x2, y2) in zip(points, points[1:] + points[:1]):
        if (y1 > y) != (y2 > y) and x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
            inside = not inside
    return inside


def inside_waves(x, y):
    dx, dy = x - WAVE_CENTRE[0], y - WAVE_CENTRE[1]
    if dx <= 0 or abs(math.atan2(dy, dx)) > WAVE_ANGLE:
        return False
    r = math.hypot(dx, dy)
    return any(inner <= r <= outer for inner, outer in WAVES)


def draw_icon(colours):
    """Rows of RGBA pixels."""
    rows = []
    for py in range(ICON_SIZE):
        row = []
        for px in range(ICON_SIZE):
            hits = {"speaker": 0, "waves": 0}
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = px + (sx + 0.5) / SAMPLES
                    y = py + (sy + 0.5) / SAMPLES
                    if inside_polygon(x, y, SPEAKER):
                        hits["speaker"] += 1
                    elif inside_waves(x, y):
                        hits["waves"] += 1
            covered = hits["speaker"] + hits["waves"]
            if not covered:
                row.append((0, 0, 0, 0))
                continue
            rgb = tuple(round(sum(colours[part][c] * n for part, n in hits.items()) / covered) for c in range(3))
            row.append(rgb + (round(255 * covered / SAMPLES ** 2),))
        rows.append(row)
    return rows


def write_png(rows, path):
    raw = b"".join(b"\0" + b"".join(bytes(p) for p in row) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    height, width = len(rows), len(rows[0])
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(png)
    print(f"wrote {path} ({len(png)} bytes)")


FONT_DIR = Path("/usr/share/fonts/truetype/dejavu")


def convert_command():
    # The real ImageMagick, not a stand-in that may be earlier on the path.
    for candidate in ("/usr/bin/convert", shutil.which("convert")):
        if candidate and Path(candidate).exists():
            return candidate
    sys.exit("ImageMagick's convert is missing: run scripts/deps.sh assets")


def draw_logo(path):
    """600 x 150: a blue tile with a white N, the name and a line under it."""
    bold, book = FONT_DIR / "DejaVuSans-Bold.ttf", FONT_DIR / "DejaVuSans.ttf"
    if not bold.exists() or not book.exists():
        sys.exit(f"DejaVu fonts missing in {FONT_DIR}: run scripts/deps.sh assets")
    subprocess.run([
        convert_command(), "-size", "600x150", "xc:black",
        "-fill", "#2850ff", "-draw", "roundrectangle 12,15 132,135 24,24",
        "-fill", "white", "-draw", "polygon 40,112 40,38 60,38 88,84 88,38 104,38 104,112 84,112 56,66 56,112",
        "-gravity", "NorthWest",
        "-font", str(bold), "-pointsize", "74", "-fill", "white", "-annotate", "+156+14", "NORVANE",
        "-fill", "#2850ff", "-draw", "rectangle 160,104 586,107",
        "-font", str(book), "-pointsize", "21", "-fill", "#b8c6ff", "-annotate", "+160+112",
        "SCOREBOARDS  \u00b7  DISPLAYS",
        "-strip", "-quality", "92", f"jpeg:{path}",
    ], check=True)
    print(f"wrote {path} ({path.stat().st_size} bytes)")


if __name__ == "__main__":
    venue = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "venue"
    write_png(draw_icon(NORMAL), venue / "images" / "sound icon.png")
    write_png(draw_icon(DIMMED), venue / "images" / "sound icon dim.png")
    draw_logo(venue / "Norvane logo.jpg")
