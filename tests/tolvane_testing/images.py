"""Pictures as the tests hold them, and how two of them differ."""

import re
import subprocess

from tolvane_testing.waiting import allowed


class Image:
    """An RGB picture, rows from the top."""

    def __init__(self, width, height, pixels):
        self.width, self.height, self.pixels = width, height, pixels

    @staticmethod
    def from_ppm(data):
        header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", data)
        if not header:
            raise AssertionError("screenshot is not an 8-bit PPM")
        width, height = int(header[1]), int(header[2])
        pixels = data[header.end():]
        if len(pixels) != width * height * 3:
            raise AssertionError("screenshot is truncated")
        return Image(width, height, pixels)

    def pixel(self, x, y):
        offset = (y * self.width + x) * 3
        return tuple(self.pixels[offset:offset + 3])

    def around(self, x, y, radius):
        return [self.pixel(px, py)
                for py in range(max(0, y - radius), min(self.height, y + radius + 1))
                for px in range(max(0, x - radius), min(self.width, x + radius + 1))]

    def drawn_columns(self, background=(255, 255, 255)):
        """The leftmost and rightmost columns with any non-background pixel."""
        columns = [x for x in range(self.width)
                   if any(self.pixel(x, y) != background for y in range(self.height))]
        return (columns[0], columns[-1]) if columns else None

    @staticmethod
    def from_png(data):
        """The picture in PNG data, through ImageMagick."""
        return Image.from_ppm(subprocess.run(
            ["convert", "png:-", "-alpha", "off", "-depth", "8", "ppm:-"], input=data,
            capture_output=True, timeout=allowed(), check=True).stdout)

    def to_ppm(self):
        return b"P6\n%d %d\n255\n" % (self.width, self.height) + self.pixels

    def crop(self, left, top, width, height):
        rows = [self.pixels[((top + y) * self.width + left) * 3:
                            ((top + y) * self.width + left + width) * 3] for y in range(height)]
        return Image(width, height, b"".join(rows))


def picture_difference(got, want):
    """None where the pictures are the same; else how many pixels differ and
    the rectangle that holds them."""
    if (got.width, got.height) != (want.width, want.height):
        return f"size {got.width} x {got.height}, expected {want.width} x {want.height}"
    if got.pixels == want.pixels:
        return None
    differing = [(n % got.width, n // got.width) for n in range(got.width * got.height)
                 if got.pixels[3 * n:3 * n + 3] != want.pixels[3 * n:3 * n + 3]]
    xs, ys = [p[0] for p in differing], [p[1] for p in differing]
    return (f"{len(differing)} of {got.width * got.height} pixels differ, within "
            f"x {min(xs)}-{max(xs)}, y {min(ys)}-{max(ys)}; first at {differing[0]}: "
            f"{got.pixel(*differing[0])}, expected {want.pixel(*differing[0])}")


def pixels_off(got, want, step):
    """How many pixels of got have a channel more than step levels off
    want's, for pictures of one size drawn by different rasterizers."""
    return sum(1 for n in range(0, len(want.pixels), 3)
               if max(abs(got.pixels[n + c] - want.pixels[n + c]) for c in range(3)) > step)
