"""Makes the pictures the project ships from the programs' windows at
start-up, in a private X server: the icons, from the middle of each picture,
where the surface is, scaled down by averaging whole pixels, as PNG for
Linux and as one .ico of four sizes for the Windows programs; and the
README's screenshots, whole. Both are written as PNG with nothing that varies
from run to run (no time, no text), so that the same window always gives
the same bytes.

Usage: pictures.py icons|screenshots OUT_DIR, with tests/ on PYTHONPATH and
TOLVANE_BIN_DIR and TOLVANE_FRAME_PROBE naming the build, as script/icons
and script/screenshot run it."""

import os
import struct
import sys
import zlib

from tolvane_testing import expected
from tolvane_testing.native import ON_SCREEN, Viewer
from tolvane_testing.programs import PROGRAMS
from tolvane_testing.xserver import XServer

ICON_SIZES = (256, 48)
# The sizes Windows shows: the Start menu and title bars 16 and 32, Explorer
# 48 and 256.
WINDOWS_ICON_SIZES = (16, 32, 48, 256)


def start_picture(x, program):
    """The window's picture once the program has drawn its first frames."""
    with Viewer(x, program, ON_SCREEN) as viewer:
        return viewer.screenshot()


def rows(picture):
    return [picture.pixels[y * picture.width * 3:(y + 1) * picture.width * 3]
            for y in range(picture.height)]


def shares(source, target):
    """For each target pixel, the source pixels it covers and by how much, in
    whole units: the weights of each add up to source."""
    out = []
    for t in range(target):
        begin, end = t * source, (t + 1) * source
        out.append([(s, min(end, (s + 1) * target) - max(begin, s * target))
                    for s in range(begin // target, (end - 1) // target + 1)])
    return out


def scale(rows, side):
    """Averages the square rows (RGB bytes) down to side x side, in integers."""
    source = len(rows)
    weights = shares(source, side)
    across = [[sum(w * row[3 * s + c] for s, w in cover) for cover in weights for c in range(3)]
              for row in rows]
    half = source * source // 2
    return [bytes((sum(w * across[s][i] for s, w in cover) + half) // (source * source)
                  for i in range(3 * side)) for cover in weights]


def png(rows):
    """An 8-bit RGB PNG of the rows: the header, the pixels and the end."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data)))
    header = struct.pack(">IIBBBBB", len(rows[0]) // 3, len(rows), 8, 2, 0, 0, 0)
    raw = b"".join(b"\0" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def bitmap(rows):
    """An icon's picture as Windows' own bitmap: the header, 32-bit BGRA
    rows from the bottom up, all opaque, and the 1-bit mask, all clear, that
    an icon bitmap must still carry."""
    side = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, side, 2 * side, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes(b for i in range(0, len(row), 3)
                            for b in (row[i + 2], row[i + 1], row[i], 255))
                      for row in reversed(rows))
    mask = bytes(((side + 31) // 32) * 4 * side)
    return header + pixels + mask


def ico(images):
    """An .ico of the square pictures, smallest first: 256 px as PNG, as
    Windows keeps that size, the smaller ones as bitmaps, which every
    version of Windows reads."""
    entries = [png(rows) if len(rows) == 256 else bitmap(rows) for rows in images]
    offset = 6 + 16 * len(images)
    directory = b""
    for rows, data in zip(images, entries):
        side = len(rows) % 256  # 0 stands for 256
        directory += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return struct.pack("<HHH", 0, 1, len(images)) + directory + b"".join(entries)


def write_png(path, picture_rows):
    with open(path, "wb") as out:
        out.write(png(picture_rows))


def main(kind, out_dir):
    os.makedirs(out_dir, exist_ok=True)
    x = XServer()
    try:
        for name, program in PROGRAMS.items():
            picture = start_picture(x, name)
            if kind == "screenshots":
                write_png(os.path.join(out_dir, f"{name}.png"), rows(picture))
                continue
            side = expected.icon_square(name)
            square = rows(picture.crop((picture.width - side) // 2, (picture.height - side) // 2,
                                       side, side))
            scaled = {size: scale(square, size) for size in {*ICON_SIZES, *WINDOWS_ICON_SIZES}}
            for size in ICON_SIZES:
                write_png(os.path.join(out_dir, f"{program.icon}-{size}.png"), scaled[size])
            with open(os.path.join(out_dir, f"{program.icon}.ico"), "wb") as out:
                out.write(ico([scaled[size] for size in WINDOWS_ICON_SIZES]))
    finally:
        x.stop()


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in ("icons", "screenshots"):
        sys.exit("usage: pictures.py icons|screenshots OUT_DIR")
    main(sys.argv[1], sys.argv[2])
