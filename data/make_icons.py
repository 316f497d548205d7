"""Makes the programs' icons from their windows at start-up: the middle of each
picture, where the surface is, scaled down by averaging whole pixels, and
written as PNG with nothing that varies from run to run (no time, no text), so
that the same window always gives the same bytes.

Run with DISPLAY set: make_icons.py BIN_DIR OUT_DIR"""

import os
import re
import struct
import subprocess
import sys
import time
import zlib

TITLES = {
    "Tolvane": "A height map representing a tolvane",
    "TolvaneScaled":
        "A height map representing a tolvane after the described SCALE variable change",
}
# The icon's name and the square, centred in the 640 x 480 window, that holds
# the surface at start-up.
ICONS = {"Tolvane": ("tolvane", 440), "TolvaneScaled": ("tolvane-scaled", 480)}
SIZES = (256, 48)
TIMEOUT = 20.0


def run(argv):
    return subprocess.run(argv, stdin=subprocess.DEVNULL, capture_output=True, timeout=TIMEOUT)


def wait_for(condition, what):
    deadline = time.monotonic() + TIMEOUT
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    sys.exit(f"make_icons: timed out waiting for {what}")


def read_ppm(data):
    """(width, height, bytes of RGB rows from the top) of 8-bit PPM data."""
    magic, width, height, maximum, pixels = data.split(maxsplit=4)
    if magic != b"P6" or maximum != b"255":
        sys.exit("make_icons: the screenshot is not an 8-bit PPM")
    return int(width), int(height), pixels


def photograph(program_path, title):
    """The window's picture once the first frame is in it: the same picture
    twice in a row, the white background in its corner and the surface on it."""
    proc = subprocess.Popen([program_path, "-geometry", "+0+0"], stdin=subprocess.DEVNULL)
    try:
        pattern = f"^{re.escape(title)}$"
        window = wait_for(lambda: run(["xdotool", "search", "--onlyvisible", "--name",
                                       pattern]).stdout.split()[:1], f"the {title} window")[0]
        shots = [None]

        def steady():
            shot = run(["import", "-window", window.decode(), "-depth", "8", "ppm:-"]).stdout
            _, _, pixels = read_ppm(shot)
            drawn = pixels.startswith(b"\xff\xff\xff") and pixels.count(b"\xff") < len(pixels) * 0.9
            done = drawn and shot == shots[-1]
            shots.append(shot)
            return done
        wait_for(steady, f"a steady picture in the {title} window")
        return read_ppm(shots[-1])
    finally:
        proc.kill()
        proc.wait()


def crop(picture, side):
    width, height, pixels = picture
    left, top = (width - side) // 2, (height - side) // 2
    return [pixels[((top + y) * width + left) * 3:((top + y) * width + left + side) * 3]
            for y in range(side)]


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


def main(bin_dir, out_dir):
    os.makedirs(out_dir, exist_ok=True)
    for program, (icon, side) in ICONS.items():
        square = crop(photograph(os.path.join(bin_dir, program), TITLES[program]), side)
        for size in SIZES:
            with open(os.path.join(out_dir, f"{icon}-{size}.png"), "wb") as out:
                out.write(png(scale(square, size)))


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: make_icons.py BIN_DIR OUT_DIR")
    main(sys.argv[1], sys.argv[2])
