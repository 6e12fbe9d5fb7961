#!/usr/bin/env python3
"""Wraps a PNG into a Windows icon file (.ico) as it is: an icon directory
of one entry whose image is the PNG itself, which Windows reads since
Vista. Used by the Windows build for the program's icon in Explorer.
    png_to_ico.py IN.png OUT.ico"""
import struct
import sys


def main(source, target):
    png = open(source, "rb").read()
    if png[:8] != b"\x89PNG\r\n\x1a\n" or png[12:16] != b"IHDR":
        sys.exit(f"{source} is not a PNG file")
    width, height = struct.unpack(">II", png[16:24])
    if width > 256 or height > 256:
        sys.exit(f"{source} is {width} x {height}; an icon is at most 256 x 256")
    # 0 stands for 256 in the one-byte sizes.
    entry = struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(png), 6 + 16)
    with open(target, "wb") as out:
        out.write(struct.pack("<HHH", 0, 1, 1) + entry + png)


if __name__ == "__main__":
    main(*sys.argv[1:3])
