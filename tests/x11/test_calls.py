"""The GL calls each program makes, traced with apitrace while real keys are
typed: start-up state, first reshape, every frame's calls and values, one
frame per character key and none otherwise."""

import pickle
import unittest

from tolvane_testing import expected
from tolvane_testing.checks import start_segments
from tolvane_testing.expected import keys
from tolvane_testing.native import ViewerTestCase
from tolvane_testing.traces import assert_run, calls_from_pickle


# Keys that cross every wrap bound, in both cases: x goes 30, 15, 0, 345, then
# 22 turns +X reach 360 and the 23rd 15; y goes 45, 30, 15, 0, 345, then up
# through 360 to 15.
UP_X, DOWN_X, UP_Y, DOWN_Y = (keys(turn) for turn in ("turn +X", "turn -X", "turn +Y", "turn -Y"))
LONG_KEYS = (DOWN_X * 3 + (UP_X + UP_X.upper()) * 11 + UP_X + (DOWN_Y.upper() + DOWN_Y) * 2
             + (UP_Y + UP_Y.upper()) * 4 + DOWN_X.upper() + UP_X.upper()
             + (UP_Y.upper() + UP_Y) * 12 + DOWN_Y + DOWN_Y.upper())


class CallStreamTest(ViewerTestCase):

    def test_start_keys_and_escape(self):
        for program in expected.SCALES:
            with self.subTest(program=program):
                with self.launch(program, trace=True) as viewer:
                    start = viewer.start_frames
                    viewer.expect_no_new_frame(self, start, "start-up, with no key pressed")
                    viewer.type_key(UP_X)
                    viewer.type_key("1")  # no action, but a redraw
                    for keysym in ("Right", "Up", "F1", "F12", "Shift_L"):
                        viewer.press(keysym)
                    viewer.expect_no_new_frame(self, start + 3, "arrow, function and shift keys")
                    viewer.type_key(DOWN_X.upper())
                    self.assertEqual(self.x.xlib.errors(), [], "X errors from the test's own requests")
                    self.assertEqual(viewer.quit(), 0, "exit status after Escape")
                    calls = viewer.calls()
                # The proof of no frame is one frame, of the key typed for it.
                turned = expected.turned(expected.START_ANGLES, UP_X)
                assert_run(self, program, calls, start_segments(program, start) + [
                    expected.frame_calls(program, expected.START_ANGLES),
                    expected.frame_calls(program, turned),
                    expected.frame_calls(program, turned),
                    expected.frame_calls(program, turned),
                    expected.frame_calls(program, expected.START_ANGLES),
                ])

    def test_long_key_sequence_across_the_wrap_bounds(self):
        angles = expected.angle_sequence(LONG_KEYS)
        # The sequence must really reach the bounds it is meant to test.
        self.assertTrue({0.0, 345.0, 360.0, 15.0} <= {a[0] for a in angles})
        self.assertTrue({0.0, 345.0, 360.0, 15.0} <= {a[1] for a in angles})
        for program in expected.SCALES:
            with self.subTest(program=program):
                with self.launch(program, trace=True) as viewer:
                    start = viewer.start_frames
                    for key in LONG_KEYS:
                        viewer.type_key(key)
                    self.assertEqual(viewer.quit(), 0)
                    calls = viewer.calls()
                assert_run(self, program, calls,
                           start_segments(program, start)
                           + [expected.frame_calls(program, a) for a in angles])


class Pointer:
    """Stands in a pickle for apitrace's own classes, which the reader takes
    without importing them."""


# A few calls as apitrace pickles them, without the thread that apitrace 13
# puts after the call's number: the display pointer, a call apitrace made up
# (flag 1), the toolkit's GLX calls, a GL call with a list and floats, and a
# swap.
CALLS = [
    (0, "glXMakeContextCurrent", [("dpy", Pointer()), ("draw", 2097155)], 1, 0),
    (1, "glViewport", [("x", 0), ("y", 0), ("width", 640), ("height", 480)], None, 1),
    (2, "glViewport", [("x", 0), ("y", 0), ("width", 640), ("height", 480)], None, 0),
    (3, "glMultMatrixd", [("m", [1.0, 0.1, 0.0, 0.25])], None, 0),
    (4, "glColor3f", [("red", 0.0), ("green", 0.800000011920929), ("blue", 0.0)], None, 0),
    (5, "glXSwapBuffers", [("dpy", Pointer()), ("drawable", 2097155)], None, 0),
]
READ = [("glViewport", (0, 0, 640, 480)), ("glMultMatrixd", ((1.0, 0.1, 0.0, 0.25),)),
        ("glColor3f", (0.0, 0.800000011920929, 0.0)), ("glXSwapBuffers", ())]


class TraceFormatTest(unittest.TestCase):
    """The reader takes both of apitrace's pickle formats, whichever this
    machine's apitrace writes, and refuses a record of neither."""

    def pickled(self, records):
        return b"".join(pickle.dumps(record) for record in records)

    def test_both_formats_read_alike(self):
        formats = {"apitrace 11 and 12": CALLS,
                   "apitrace 13": [(n, 0, *rest) for n, *rest in CALLS]}
        for version, records in formats.items():
            with self.subTest(version=version):
                self.assertEqual(calls_from_pickle(self.pickled(records)), READ)

    def test_a_record_of_another_shape_is_refused(self):
        with self.assertRaisesRegex(ValueError, "4 fields"):
            calls_from_pickle(self.pickled([CALLS[2][1:]]))


if __name__ == "__main__":
    unittest.main()
