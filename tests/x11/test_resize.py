"""Resizing: the next frame's viewport and projection follow the window."""

import unittest

from tolvane_testing import expected
from tolvane_testing.native import ON_SCREEN, ViewerTestCase
from tolvane_testing.traces import assert_calls, split_frames
from tolvane_testing.programs import WIDEST


SIZES = [(800, 300), (1, 1), (3000, 2000), expected.WINDOW_SIZE]


class ResizeTest(ViewerTestCase):

    screen = "3200x2200x24"

    def test_projection_follows_each_new_size(self):
        for program in expected.SCALES:
            with self.subTest(program=program):
                with self.launch(program, ON_SCREEN, trace=True) as viewer:
                    first_at_size = {}
                    for size in SIZES:
                        first_at_size[viewer.resize(*size)] = size
                        self.assertEqual(viewer.geometry()[2:], size)
                    self.assertEqual(viewer.quit(), 0)
                    calls = viewer.calls()
                frames = split_frames(calls)[1:-1]
                self.assertGreaterEqual(len(frames), len(SIZES))
                plain = expected.frame_calls(program, expected.START_ANGLES)
                for number, frame in enumerate(frames, start=2):
                    size = first_at_size.get(number)
                    want = plain if size is None else expected.reshape_calls(*size) + plain
                    assert_calls(self, want, frame, f"{program}, frame {number}")

    def test_a_large_window_is_drawn_over(self):
        with self.launch(WIDEST, ON_SCREEN) as viewer:
            viewer.resize(3000, 2000)
            image = viewer.screenshot()
            self.assertEqual((image.width, image.height), (3000, 2000))
            left, right = image.drawn_columns()
            self.assertGreater(right - left, 1000, "the mesh spans the large window")


if __name__ == "__main__":
    unittest.main()
