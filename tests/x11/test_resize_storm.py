"""A storm of resizes, from 1 x 1 to thousands of pixels each way: afterwards
the picture is the one a single resize to the last size gives, so the
projection followed the last size."""

import random
import unittest

from tolvane_testing.native import ON_SCREEN, ViewerTestCase
from tolvane_testing.programs import WIDEST


LAST_SIZE = (900, 700)
SIZES = ([(1, 1), (3000, 2000), (1, 2000), (3000, 1)]
         + [(random.Random(n).randint(1, 3000), random.Random(-n).randint(1, 2000))
            for n in range(400)]
         + [LAST_SIZE])


class ResizeStormTest(ViewerTestCase):

    screen = "3200x2200x24"

    def picture_after(self, sizes):
        with self.launch(WIDEST, ON_SCREEN) as viewer:
            before = viewer.frames()
            for start in range(0, len(sizes), 50):
                command = ["xdotool"]
                for width, height in sizes[start:start + 50]:
                    command += ["windowsize", str(viewer.window), str(width), str(height)]
                self.x.run(command)
            viewer.wait_reshape(*LAST_SIZE, before)
            viewer.type_key("1")  # it still answers, and draws at the last size
            self.assertEqual(viewer.geometry()[2:], LAST_SIZE)
            image = viewer.screenshot()
            self.assertEqual(viewer.quit(), 0)
        return image

    def test_the_picture_follows_the_last_size(self):
        stormed = self.picture_after(SIZES)
        single = self.picture_after([LAST_SIZE])
        self.assertEqual((stormed.width, stormed.height), LAST_SIZE)
        self.assertTrue(stormed.pixels == single.pixels,
                        "the picture after the storm differs from a single resize")


if __name__ == "__main__":
    unittest.main()
