"""The GL calls each program makes, traced with apitrace while real keys are
typed: start-up state, first reshape, every frame's calls and values, one
frame per character key and none otherwise."""

import unittest

from tolvane_testing import expected
from tolvane_testing.checks import start_segments
from tolvane_testing.native import ViewerTestCase
from tolvane_testing.traces import assert_run


# Keys that cross every wrap bound, in both cases: x goes 30, 15, 0, 345, then
# 22 presses of "s" and "S" reach 360 and the 23rd 15; y goes 45, 30, 15, 0,
# 345, then up through 360 to 15.
LONG_KEYS = ("www" + "sS" * 11 + "s" + "EeEe" + "qQ" * 4 + "WS"
             + "Qq" * 12 + "eE")


class CallStreamTest(ViewerTestCase):

    def test_start_keys_and_escape(self):
        for program in expected.SCALES:
            with self.subTest(program=program):
                with self.launch(program, trace=True) as viewer:
                    start = viewer.start_frames
                    viewer.expect_no_new_frame(self, start, "start-up, with no key pressed")
                    viewer.type_key("s")
                    viewer.type_key("1")  # no action, but a redraw
                    for keysym in ("Right", "Up", "F1", "F12", "Shift_L"):
                        viewer.press(keysym)
                    viewer.expect_no_new_frame(self, start + 3, "arrow, function and shift keys")
                    viewer.type_key("W")
                    self.assertEqual(self.x.xlib.errors(), [], "X errors from the test's own requests")
                    self.assertEqual(viewer.quit(), 0, "exit status after Escape")
                    calls = viewer.calls()
                # The proof of no frame is one frame, of the key typed for it.
                turned = expected.turned(expected.START_ANGLES, "s")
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


if __name__ == "__main__":
    unittest.main()
