"""Minutes of key input: the peak memory reached after the first frames does
not grow. The driver's memory for a frame depends on how the mesh covers the
window, so the first frames visit every view the keys can reach (24 angles
about each axis) before the peak is read. Keys come one frame at a time: a
burst queues events faster than they are handled, and the toolkit's event
queue keeps whatever length it once reached."""

import os
import random
import time
import unittest

from harness import ViewerTestCase

SOAK_SECONDS = 150
# The allocator and the X library take memory in steps now and then (seen
# here: up to 132 KiB on a busy machine); a leak of 100 bytes a frame would
# pass this over the several thousand frames of the run.
ALLOWED_GROWTH_KIB = 512
# With rendering threads, the driver keeps more frames in flight when the
# machine is busy, each with its own memory: a peak that follows the load.
# Rendering in the program's own thread leaves only what the program causes.
ONE_THREAD = {"LP_NUM_THREADS": "0"}
SANITIZED = os.environ.get("TOLVANE_SANITIZED") == "1"
KEYS = "wsqeWSQE1x "


class SoakTest(ViewerTestCase):

    def test_peak_memory_stays_after_the_first_frames(self):
        rng = random.Random(99)
        with self.launch("TolvaneScaled", env=ONE_THREAD) as viewer:
            for key in ("q" * 24 + "s") * 24:
                viewer.type_key(key)
            early = viewer.peak_memory_kib()
            deadline = time.monotonic() + SOAK_SECONDS
            frames = 0
            while time.monotonic() < deadline:
                viewer.type_key(rng.choice(KEYS))
                frames = viewer.frames()
            late = viewer.peak_memory_kib()
            self.assertEqual(viewer.quit(), 0)
        self.assertGreater(frames, 1000, "frames drawn during the soak")
        if SANITIZED:
            return  # the sanitizer holds freed memory back, so only its own checks count
        self.assertLessEqual(late - early, ALLOWED_GROWTH_KIB,
                             f"peak memory grew from {early} to {late} KiB in {frames} frames")


if __name__ == "__main__":
    unittest.main()
