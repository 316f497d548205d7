"""The window and the process: title, size, one window, options handed to
GLUT, exit status, and silence on the terminal."""

import os
import subprocess
import unittest

from tolvane_testing import expected, settings
from tolvane_testing.native import ViewerTestCase
from tolvane_testing.programs import DEFAULT, TITLES
from tolvane_testing.waiting import allowed



def unused_display():
    """A display number no X server on this machine is listening on."""
    for number in range(4000, 5000):
        if not os.path.exists(f"/tmp/.X11-unix/X{number}") and \
                not os.path.exists(f"/tmp/.X{number}-lock"):
            return f":{number}"
    raise AssertionError("no free display number")


# Everything the programs may call outside themselves: the GL, GLU and GLUT
# calls of the design, the sine and square root, and exit.
GRAPHICS_CALLS = {
    "glBegin", "glClear", "glClearColor", "glColor3f", "glDepthFunc", "glEnable", "glEnd",
    "glFlush", "glLineWidth", "glLoadIdentity", "glMatrixMode", "glPopMatrix",
    "glPushMatrix", "glRotatef", "glTranslatef", "glVertex3f", "glViewport",
    "gluPerspective", "glutCreateWindow", "glutDisplayFunc", "glutInit",
    "glutInitDisplayMode", "glutInitWindowSize", "glutKeyboardFunc", "glutMainLoop",
    "glutPostRedisplay", "glutReshapeFunc", "glutSwapBuffers"}
NEVER_CALLED = {"malloc", "calloc", "realloc", "free", "_Znwm", "_Znam", "printf", "puts",
                "fprintf", "fwrite", "write", "atexit", "getenv", "fopen", "open"}


def imported_symbols(path):
    out = subprocess.run(["nm", "-D", "--undefined-only", path], capture_output=True,
                         text=True, check=True).stdout
    return {line.split()[-1].split("@")[0] for line in out.splitlines()}


class WindowTest(ViewerTestCase):

    def test_a_program_that_never_stops_drawing_fails_its_start(self):
        never_still = settings.setting("NEVER_STILL")
        self.assertTrue(os.path.isfile(never_still), "TOLVANE_NEVER_STILL must name the build's")
        preload = ":".join(filter(None, [settings.frame_probe(), settings.extra_preload(), never_still]))
        with self.assertRaisesRegex(AssertionError, "never stopped drawing"):
            self.launch(DEFAULT, env={"LD_PRELOAD": preload})

    def test_programs_call_only_the_toolkit_calls_of_the_design(self):
        for program in expected.SCALES:
            with self.subTest(program=program):
                symbols = imported_symbols(os.path.join(settings.bin_dir(), program))
                graphics = {s for s in symbols if s.startswith("gl")}
                self.assertEqual(graphics, GRAPHICS_CALLS)
                self.assertEqual(symbols & NEVER_CALLED, set(), "no heap, no files, no output")
                self.assertLessEqual({"sin", "exit"}, symbols)

    def test_each_program_opens_its_window_and_quits_silently(self):
        for program in expected.SCALES:
            with self.subTest(program=program), self.launch(program) as viewer:
                self.assertEqual(viewer.title(), TITLES[program])
                self.assertEqual(viewer.geometry()[2:], expected.WINDOW_SIZE)
                self.assertEqual(self.x.top_level_windows(), [viewer.window],
                                 "exactly one window")
                self.assertEqual(viewer.quit(), 0, "exit status after Escape")
                self.assertEqual(viewer.output(), ("", ""), "stdout and stderr")

    def test_the_window_has_depth_and_double_buffers(self):
        # Without double buffering the toolkit never swaps, and no frame is
        # reported: the window itself is what is looked at.
        for program in expected.SCALES:
            with self.subTest(program=program), \
                    self.launch(program, wait_for_start=False) as viewer:
                depth, double = self.x.xlib.gl_buffers(viewer.window)
                self.assertGreater(depth, 0, "bits of the window's depth buffer")
                self.assertTrue(double, "the window is double buffered")

    def test_closing_the_window_ends_the_program(self):
        for program in expected.SCALES:
            with self.subTest(program=program), self.launch(program) as viewer:
                self.assertEqual(viewer.ask_to_close(), 0, "exit status after closing")
                self.assertEqual(viewer.frames(), viewer.start_frames, "frames drawn")
                self.assertEqual(viewer.output(), ("", ""), "stdout and stderr")

    def test_a_glut_option_places_the_window(self):
        with self.launch(DEFAULT, ["-geometry", "+40+30"]) as viewer:
            self.assertEqual(viewer.geometry(), (40, 30) + expected.WINDOW_SIZE)
            self.assertEqual(viewer.quit(), 0)

    def test_without_an_x_server_only_the_toolkit_speaks(self):
        for program in expected.SCALES:
            with self.subTest(program=program):
                display = unused_display()
                result = subprocess.run([os.path.join(settings.bin_dir(), program), "-display", display],
                                        stdin=subprocess.DEVNULL, capture_output=True,
                                        text=True, timeout=allowed(1.5))
                self.assertNotEqual(result.returncode, 0)
                self.assertEqual(result.stdout, "")
                lines = result.stderr.splitlines()
                self.assertTrue(lines, "the toolkit reports the failure")
                for line in lines:
                    self.assertTrue(line.startswith("freeglut"), f"not the toolkit's: {line!r}")
                self.assertIn(display, result.stderr)


if __name__ == "__main__":
    unittest.main()
