"""Another Debian architecture's programs, as its package builds them, run
under qemu's user-mode emulator with that architecture's own Mesa and
freeglut, in the suite's private X servers (TOLVANE_EMULATOR names the
emulator, TOLVANE_ARCH the architecture): the title and the window's size,
the picture against the native reference rendering of the same view, shown
in the same X server, at the start and after keys that turn both ways about
both axes and cross a wrap bound, within what the architecture's rasterizer
is measured to tie differently, and status 0 on Escape. A big-endian
architecture's programs are run in its own X server too (its Xvfb under the
emulator, TOLVANE_EMULATED_XSERVER the folder it is unpacked in)."""

import os
import shlex
import unittest

from tolvane_testing import expected, settings
from tolvane_testing.checks import (assert_programs_test_passed, photograph_views,
                                    run_programs_test, start_segments)
from tolvane_testing.images import picture_difference
from tolvane_testing.native import ON_SCREEN, ViewerTestCase
from tolvane_testing.reference import shown_reference_pictures
from tolvane_testing.traces import assert_run
from tolvane_testing.xserver import XServer

# The views: the start, one turn each way about each axis, and x down
# through 0 to 345.
KEY_GROUPS = ["", expected.keys("turn +X"), expected.keys("turn +Y"), expected.keys("turn -Y"),
              expected.keys("turn -X"), expected.keys(("turn -X", 2))]
# Keys for the call stream: x down through 0 to 345 and back, y up past 90
# and back, in both cases.
UP_X, DOWN_X, UP_Y, DOWN_Y = (expected.keys(turn) for turn in expected.TURNS)
CALL_KEYS = (DOWN_X + DOWN_X.upper() + DOWN_X + UP_X + UP_X.upper() + UP_X
             + (UP_Y + UP_Y.upper()) * 2 + (DOWN_Y + DOWN_Y.upper()) * 2 + DOWN_X)
# Pixels that may differ from the native picture, by architecture: none
# where the rasterizer works as amd64's (arm64, ppc64el); a few dozen where
# the white wireframe and the fill tie in depth another way (measured
# 2026-12-25: i386 up to 11, armhf up to 46, s390x up to 11).
DIFFERING = {"arm64": 0, "ppc64el": 0, "riscv64": 0, "i386": 30, "armhf": 80, "s390x": 30}
BIG_ENDIAN = {"s390x"}
# The channels of the drawn picture that each channel shown stands for. A
# big-endian client's pixels reach a little-endian X server with their four
# bytes reversed, in Mesa's software presentation (an amd64 client in a
# big-endian server shows the same): the server shows green as red, red as
# green, and the alpha (0 where only the clear colour is) as blue, which
# the picture alone cannot be checked against.
AS_DRAWN = (0, 1, 2)
BYTES_REVERSED = (1, 0)
# On riscv64 (Debian 13's Mesa 25) llvmpipe draws the same pictures, but
# Escape ends the program with a segmentation fault: there Mesa's JIT is
# LLVM's ORC, which Mesa deletes in an exit handler registered after
# freeglut's, so freeglut's clean-up then frees shaders into a deleted JIT.
# With softpipe it ends with status 0, so that is what riscv64's programs,
# and the native reference beside them, are drawn with here.
DRIVER = {"riscv64": {"GALLIUM_DRIVER": "softpipe"}}


def differing_pixels(got, want, shown):
    """How many pixels of got differ from want's, for pictures of one size:
    got's channel i against want's channel shown[i]."""
    return sum(1 for n in range(0, len(want.pixels), 3)
               if any(got.pixels[n + i] != want.pixels[n + c] for i, c in enumerate(shown)))


class BigEndianServer(XServer):
    """The emulated architecture's own Xvfb, under the emulator. The server
    runs xkbcomp by its fixed path, and the keymap it writes is in the
    compiler's byte order, so in a mount namespace of the server's own (which
    takes root) that path is bound to the architecture's xkbcomp."""

    def server_argv(self, display_fd):
        folder = settings.setting("EMULATED_XSERVER")
        emulator = shlex.split(settings.setting("EMULATOR"))
        xkbcomp = os.path.join(self.dir, "xkbcomp")
        with open(xkbcomp, "w") as script:
            script.write(f"#!/bin/sh\nexec {shlex.join(emulator)} "
                         f"{shlex.quote(os.path.join(folder, 'usr/bin/xkbcomp'))} \"$@\"\n")
        os.chmod(xkbcomp, 0o755)
        return ["unshare", "--mount", "--propagation", "private", "sh", "-c",
                'mount --bind "$0" /usr/bin/xkbcomp && exec "$@"', xkbcomp,
                *emulator, os.path.join(folder, "usr/bin/Xvfb"), "-displayfd", str(display_fd),
                "-screen", "0", self.screen, "-nolisten", "tcp", "-noreset"]


class NativeServerTest(ViewerTestCase):
    """In the suite's own X server, whose reference rendering is the native
    picture."""

    def setUp(self):
        self.arch = settings.setting("ARCH")
        if not settings.setting("EMULATOR") or self.arch not in DIFFERING:
            self.fail("TOLVANE_EMULATOR and TOLVANE_ARCH must name the emulated build")
        super().setUp()

    def reference_server(self):
        return self.x

    def shown_channels(self):
        return BYTES_REVERSED if self.arch in BIG_ENDIAN else AS_DRAWN

    def test_title_size_pictures_and_escape(self):
        reference_server = self.reference_server()
        for program in expected.SCALES:
            with self.subTest(program=program), \
                    self.launch(program, ON_SCREEN, env=DRIVER.get(self.arch)) as viewer:
                self.assertEqual(viewer.title(), viewer.window_title)
                self.assertEqual(viewer.size(), expected.WINDOW_SIZE)
                views, pictures, _ = photograph_views(viewer, KEY_GROUPS)
                self.assertEqual(viewer.quit(), 0, "exit status after Escape")
                wanted = shown_reference_pictures(reference_server, program, views,
                                                  DRIVER.get(self.arch))
                for (angles, _), got, want in zip(views, pictures, wanted):
                    if (got.width, got.height) != (want.width, want.height):
                        self.fail(picture_difference(got, want))
                    differing = differing_pixels(got, want, self.shown_channels())
                    if settings.setting("MEASURE"):
                        print(f"{self.arch} in {type(self.x).__name__} {program} {angles}: "
                              f"{differing} pixels differ")
                    self.assertLessEqual(differing, DIFFERING[self.arch],
                                         f"{self.arch}, {program} at angles {angles}")


class OwnServerTest(NativeServerTest):
    """A big-endian architecture's programs in its own X server, where the
    byte orders match and the picture is the native one as drawn; the
    reference is shown in a native server beside it."""

    def setUp(self):
        self.arch = settings.setting("ARCH")
        if self.arch not in BIG_ENDIAN or not os.path.isdir(settings.setting("EMULATED_XSERVER")):
            self.fail("TOLVANE_EMULATED_XSERVER must name the unpacked Xvfb of a big-endian architecture")
        if os.geteuid() != 0:
            self.fail("the architecture's own X server needs root, to bind its xkbcomp in a mount namespace")
        super().setUp()

    def make_server(self):
        return BigEndianServer(self.screen)

    def reference_server(self):
        native = XServer(self.screen)
        self.addCleanup(native.stop)
        return native

    def shown_channels(self):
        return AS_DRAWN

    def test_a_native_client_shows_the_same_reversal(self):
        # The swap lies in the presentation, not the program: the native
        # reference renderer's pixels reach this server reversed as well.
        views = [(expected.START_ANGLES, expected.WINDOW_SIZE)]
        native = self.reference_server()
        for program in expected.SCALES:
            with self.subTest(program=program):
                got = shown_reference_pictures(self.x, program, views)[0]
                want = shown_reference_pictures(native, program, views)[0]
                self.assertEqual(differing_pixels(got, want, BYTES_REVERSED), 0)
                self.assertGreater(differing_pixels(got, want, AS_DRAWN), 0)


class CallsTest(ViewerTestCase):
    """The call stream of the emulated programs, recorded by the
    architecture's own apitrace wrapper (TOLVANE_TRACER), value for value
    against the oracle."""

    def setUp(self):
        self.arch = settings.setting("ARCH")
        if not os.path.isfile(settings.setting("TRACER")):
            self.fail("TOLVANE_TRACER must name the architecture's apitrace wrapper")
        super().setUp()

    def test_start_keys_and_escape(self):
        angles = expected.angle_sequence(CALL_KEYS)
        self.assertIn(345.0, {a[0] for a in angles})
        for program in expected.SCALES:
            with self.subTest(program=program):
                with self.launch(program, trace=True, env=DRIVER.get(self.arch)) as viewer:
                    start = viewer.start_frames
                    for key in CALL_KEYS:
                        viewer.type_key(key)
                    self.assertEqual(viewer.quit(), 0, "exit status after Escape")
                    calls = viewer.calls()
                assert_run(self, program, calls, start_segments(program, start)
                           + [expected.frame_calls(program, a) for a in angles])


class AutopkgtestTest(unittest.TestCase):
    """The package's autopkgtest, debian/tests/programs, run against the
    emulated programs as against installed ones, allowed the pixels the
    architecture is measured to tie differently."""

    def test_passes_for_the_emulated_programs(self):
        arch = settings.setting("ARCH")
        result = run_programs_test(shlex.split(settings.setting("EMULATOR")),
                                   dict(TOLVANE_PIXELS_ALLOWED=str(DIFFERING[arch]),
                                        **DRIVER.get(arch, {})))
        assert_programs_test_passed(self, result)

if __name__ == "__main__":
    unittest.main()
