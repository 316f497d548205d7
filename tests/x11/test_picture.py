"""The picture in the window: every pixel against an independent rendering of
the same view, and checks where the geometry tells the answer: the
background, the colour of known vertices at their projected positions, the
width of each program's mesh, and a full turn about X."""

import unittest

from tolvane_testing import expected
from tolvane_testing.expected import keys
from tolvane_testing.checks import assert_pictures, photograph_views
from tolvane_testing.native import ON_SCREEN, ViewerTestCase


WHITE = (255, 255, 255)
BANDS = {expected.RED: (255, 0, 0), expected.GREEN: (0, 204, 0), expected.BLUE: (0, 0, 255)}
NAMES = {expected.RED: "red", expected.GREEN: "green", expected.BLUE: "blue"}


# Keys typed in turn, the window photographed after each group: the start,
# both axes both ways, x down through 0 to 345 and y down through 0 to 345,
# and capital letters.
WHOLE_WINDOW_KEYS = [keys(), keys("turn +X"), keys(("turn +Y", 2)), keys(("turn -X", 4)),
                     keys(("turn -Y", 6)), keys("turn +X", "turn +Y").upper()]
# Then the window resized, and a key without an action to draw it.
RESIZED = (800, 300)


def mesh_bounds(program, angles, margin=3):
    """The window rectangle (left, top, right, bottom) holding every projected
    vertex, widened by the line width and a pixel of rounding."""
    points = [expected.window_position(expected.vertex(program, a, b), angles)
              for a in range(expected.MAP_SIZE) for b in range(expected.MAP_SIZE)]
    assert None not in points, "the whole mesh must lie in front of the eye"
    return (min(p[0] for p in points) - margin, min(p[1] for p in points) - margin,
            max(p[0] for p in points) + margin, max(p[1] for p in points) + margin)


def nearest_band(pixel):
    """The band colour, or white, closest to a pixel."""
    candidates = list(BANDS.items()) + [(None, WHITE)]
    return min(candidates, key=lambda c: sum((a - b) ** 2 for a, b in zip(pixel, c[1])))[0]


class PictureTest(ViewerTestCase):

    def test_every_pixel_matches_an_independent_rendering(self):
        for program in expected.SCALES:
            with self.subTest(program=program), self.launch(program, ON_SCREEN) as viewer:
                views, pictures, _ = photograph_views(viewer, WHOLE_WINDOW_KEYS, RESIZED)
                assert_pictures(self, program, views, pictures, program)

    def test_background_is_white_beyond_the_mesh(self):
        width, height = expected.WINDOW_SIZE
        for program in expected.SCALES:
            view = keys(*expected.whole_mesh_view(program))
            with self.subTest(program=program), self.launch(program, ON_SCREEN) as viewer:
                for key in view:
                    viewer.type_key(key)
                image = viewer.screenshot()
                self.assertEqual((image.width, image.height), expected.WINDOW_SIZE)
                angles = (expected.angle_sequence(view) or [expected.START_ANGLES])[-1]
                left, top, right, bottom = mesh_bounds(program, angles)
                outside = [(x, y) for y in range(0, height, 2) for x in range(0, width, 2)
                           if not (left <= x <= right and top <= y <= bottom)]
                self.assertGreater(len(outside), 1000, "the mesh leaves some background")
                for point in outside:
                    self.assertEqual(image.pixel(*point), WHITE, f"background at {point}")
                drawn = sum(1 for y in range(0, height, 4) for x in range(0, width, 4)
                            if image.pixel(x, y) != WHITE)
                self.assertGreater(drawn, width * height / 16 * 0.1, "the surface covers the window")

    def test_known_vertices_show_their_band(self):
        for program in expected.SCALES:
            view = keys(*expected.known_vertices_view(program))
            with self.subTest(program=program), self.launch(program, ON_SCREEN) as viewer:
                for key in view:
                    viewer.type_key(key)
                angles = expected.angle_sequence(view)[-1]
                image = viewer.screenshot()
                for (a, b), band in expected.KNOWN_VERTICES:
                    column, row = expected.window_position(expected.vertex(program, a, b), angles)
                    # The white lines run through every vertex, so look at the
                    # few pixels around it for the colour that is not white.
                    seen = [nearest_band(p) for p in image.around(column, row, 2)]
                    coloured = [s for s in seen if s is not None]
                    self.assertTrue(coloured, f"[{a}][{b}] at {column}, {row} is all white")
                    most = max(set(coloured), key=coloured.count)
                    self.assertEqual(NAMES[most], NAMES[band],
                                     f"vertex [{a}][{b}] at {column}, {row}, angles {angles}")

    def test_the_scaled_mesh_reaches_further(self):
        spans = {}
        for program in expected.SCALES:
            with self.launch(program, ON_SCREEN) as viewer:
                left, right = viewer.screenshot().drawn_columns()
                spans[program] = right - left
        # Never narrower for a wider grid, and the widest's reaches further
        # than the narrowest's, though both may meet the window's edges.
        ordered = sorted(spans, key=expected.SCALES.get)
        for narrower, wider in zip(ordered, ordered[1:]):
            self.assertGreaterEqual(spans[wider], spans[narrower], f"{wider} against {narrower}")
        self.assertGreater(spans[ordered[-1]], spans[ordered[0]])

    def test_a_full_turn_about_x_draws_the_same_picture(self):
        for program in expected.SCALES:
            with self.subTest(program=program), self.launch(program, ON_SCREEN) as viewer:
                before = viewer.screenshot()
                viewer.type_key(keys("turn +X"))
                self.assertNotEqual(viewer.screenshot().pixels, before.pixels,
                                    "one step changes the picture")
                for _ in range(23):
                    viewer.type_key(keys("turn +X"))
                after = viewer.screenshot()
                self.assertTrue(after.pixels == before.pixels,
                                "24 steps of 15 degrees come back to the same picture")


if __name__ == "__main__":
    unittest.main()
