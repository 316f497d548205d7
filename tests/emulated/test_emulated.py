"""Another Debian architecture's programs, as its package builds them, run
under qemu's user-mode emulator with that architecture's own Mesa and
freeglut, in the suite's private X servers (TOLVANE_EMULATOR names the
emulator, TOLVANE_ARCH the architecture): the title and the window's size,
the picture against the native reference rendering of the same view, shown
in the same X server, at the start and after keys that turn both ways about
both axes and cross a wrap bound, within what the architecture's rasterizer
is measured to tie differently, and status 0 on Escape."""

import unittest

from tolvane_testing import expected, settings
from tolvane_testing.checks import photograph_views
from tolvane_testing.images import picture_difference
from tolvane_testing.native import ON_SCREEN, ViewerTestCase
from tolvane_testing.reference import shown_reference_pictures

# The views: the start, one turn each way about each axis, and x down
# through 0 to 345.
KEY_GROUPS = ["", "s", "q", "e", "w", "ww"]
# Pixels that may differ from the native picture, by architecture: none
# where the rasterizer works as amd64's (arm64, ppc64el); a few dozen where
# the white wireframe and the fill tie in depth another way (measured
# 2026-12-25: i386 up to 11, armhf up to 46).
DIFFERING = {"arm64": 0, "ppc64el": 0, "riscv64": 0, "i386": 30, "armhf": 80}
# On riscv64 (Debian 13's Mesa 25) llvmpipe draws the same pictures, but the
# program dies of a segmentation fault as freeglut tears the context down,
# inside llvmpipe's JIT clean-up; with softpipe it ends with status 0, so
# that is what riscv64's programs, and the native reference beside them,
# are drawn with here.
DRIVER = {"riscv64": {"GALLIUM_DRIVER": "softpipe"}}


def differing_pixels(got, want):
    """How many pixels of got differ from want's, for pictures of one size."""
    return sum(1 for n in range(0, len(want.pixels), 3)
               if got.pixels[n:n + 3] != want.pixels[n:n + 3])


class EmulatedTest(ViewerTestCase):

    def setUp(self):
        super().setUp()
        self.arch = settings.setting("ARCH")
        if not settings.setting("EMULATOR") or self.arch not in DIFFERING:
            self.fail("TOLVANE_EMULATOR and TOLVANE_ARCH must name the emulated build")

    def test_title_size_pictures_and_escape(self):
        for program in expected.SCALES:
            with self.subTest(program=program), \
                    self.launch(program, ON_SCREEN, env=DRIVER.get(self.arch)) as viewer:
                self.assertEqual(viewer.title(), viewer.window_title)
                self.assertEqual(viewer.size(), expected.WINDOW_SIZE)
                views, pictures, _ = photograph_views(viewer, KEY_GROUPS)
                self.assertEqual(viewer.quit(), 0, "exit status after Escape")
                wanted = shown_reference_pictures(self.x, program, views, DRIVER.get(self.arch))
                for (angles, _), got, want in zip(views, pictures, wanted):
                    if (got.width, got.height) != (want.width, want.height):
                        self.fail(picture_difference(got, want))
                    differing = differing_pixels(got, want)
                    if settings.setting("MEASURE"):
                        print(f"{self.arch} {program} {angles}: {differing} pixels differ")
                    self.assertLessEqual(differing, DIFFERING[self.arch],
                                         f"{self.arch}, {program} at angles {angles}")


if __name__ == "__main__":
    unittest.main()
