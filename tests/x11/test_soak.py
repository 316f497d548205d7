"""Thousands of frames of key input: the memory the program holds does not
grow after the first frames. The first frames visit every view the keys can
reach (24 angles about each axis), since what the driver holds after a frame
depends on how the mesh covers the window. Keys come one frame at a time: a burst queues events
faster than they are handled, and the toolkit's event queue keeps whatever
length it once reached.

Two figures are read after every frame. The heap in use, from the allocator,
is exact, but counts only what goes through malloc; it is compared with what
the same view held in the first frames, less the same growth of the
reference renderer drawing the same frames beside the program, with the same
GL, driver and toolkit and nothing of the program's: what the driver itself
comes to hold is not the program's (Mesa 26.1's llvmpipe keeps two more
512-KiB blocks after about 3,400 frames, once, in both). The resident anonymous memory also
counts the driver's own mappings and shared segments, but a leak shows in it
only once the heap's free room is used up, and it moves by itself as the
allocator takes memory from the system and gives it back (seen here: a step
of 696 KiB in one frame, and never again; on a busy machine, a level that
flips within a band of 900 KiB in steps of 258 and 516 KiB). A leak lifts
the level in every stretch of frames, while a step lifts one, and the level
of a correct program stops rising once the allocator has what it needs: so
the resident level is judged by whether it still rises in every stretch, not
by where it ends."""

import random
import statistics
import unittest

from tolvane_testing import expected, settings
from tolvane_testing.native import ViewerTestCase
from tolvane_testing.programs import WIDEST
from tolvane_testing.reference import ReferenceSoak

# The sanitizer makes frames slow and has an allocator of its own; its run is
# there for the sanitizer's own checks, not for the bounds below.
SANITIZED_FRAMES = 1000
SOAK_FRAMES = 3600
# The heap is taken as the median over this many frames: now and then a frame
# holds more or less than its neighbours (seen here: a scene block of 64 KiB
# kept or given back early), while a leak lifts every frame after it. The
# last this many frames of the warm-up are the resident level's first stretch.
LEVEL_FRAMES = 500
# The driver allocates scenes in 64 KiB blocks and may keep one more for good
# in one process and not in the other; a leak of 100 bytes a frame passes
# this within 1,000 frames, one of 64 bytes a swap within 1,600.
ALLOWED_HEAP_GROWTH = 96 * 1024
# The soak's frames in stretches of equal length, each taken at its lowest
# resident level: what the program holds for good, without what it held for
# a while. The smallest rise from one stretch to the next must stay below
# the bound; a leak of 110 bytes a frame that bypasses the heap lifts every
# stretch by more. Seen here in correct runs under load: a smallest rise of
# at most 12 KiB.
STRETCHES = 6
ALLOWED_RESIDENT_RISE_KIB = 64
# With rendering threads, the driver keeps more frames in flight when the
# machine is busy, each with its own memory: a level that follows the load.
# Rendering in the program's own thread leaves only what the program causes.
ONE_THREAD = {"LP_NUM_THREADS": "0"}
# Every turn in both cases, and keys that only redraw.
KEYS = expected.keys(*expected.TURNS) + expected.keys(*expected.TURNS).upper() + "1x "


def view(angles):
    """The view the angles show; 360 and 0 degrees look the same."""
    return tuple(angle % 360.0 for angle in angles)


def resident_kib(viewer):
    """Anonymous pages and shared segments. Library pages mapped from files
    are left out: they cannot leak, and how many of them are resident is the
    kernel's page cache's choice."""
    memory = viewer.memory_kib()
    return memory["RssAnon"] + memory["RssShmem"]


def stretch_rises(levels, first_frames):
    """The rise of the lowest level from each stretch to the next, the last
    of the first frames counting as the stretch before the soak's."""
    soak = levels[first_frames:]
    length = len(soak) // STRETCHES
    floors = [min(levels[first_frames - LEVEL_FRAMES:first_frames])]
    floors += [min(soak[n * length:(n + 1) * length]) for n in range(STRETCHES)]
    return [later - earlier for earlier, later in zip(floors, floors[1:])]


def heap_growth(heap, keys, first_frames):
    """The median, over the last frames, of the heap in use less what the
    same view held when it was drawn in the first frames."""
    views = [view(angles) for angles in expected.angle_sequence(keys)]
    first = dict(zip(views[:first_frames], heap))
    return statistics.median(h - first[v] for h, v in
                             zip(heap[-LEVEL_FRAMES:], views[-LEVEL_FRAMES:]))


class SoakTest(ViewerTestCase):

    def test_memory_held_stays_after_the_first_frames(self):
        rng = random.Random(99)
        # Every view first: a full turn about Y at each of 24 steps about X.
        keys = expected.keys(("turn +Y", 24), "turn +X") * 24
        first_frames = len(keys)
        soak_frames = SANITIZED_FRAMES if settings.sanitized() else SOAK_FRAMES
        keys += "".join(rng.choice(KEYS) for _ in range(soak_frames))
        if not settings.sanitized():
            reference = ReferenceSoak(WIDEST, keys, ONE_THREAD)
            self.addCleanup(reference.close)
        resident = []
        with self.launch(WIDEST, env=ONE_THREAD) as viewer:
            for key in keys:
                viewer.type_key(key)
                resident.append(resident_kib(viewer))
            heap = viewer.heap_in_use()[viewer.start_frames:]
            self.assertEqual(viewer.quit(), 0)
        self.assertEqual(len(heap), len(keys), "frames after the start, one per key")
        if settings.sanitized():
            self.skipTest("the memory bounds are left out under the sanitizer, whose allocator "
                          "holds freed blocks back; its frames ran")
        driver_heap = reference.heap_in_use(waits=15)
        self.assertEqual(len(driver_heap), len(keys), "the reference renderer's frames")
        driver = heap_growth(driver_heap, keys, first_frames)
        self.assertLessEqual(heap_growth(heap, keys, first_frames) - driver, ALLOWED_HEAP_GROWTH,
                             f"heap in use over the same view's in the first frames, after "
                             f"{soak_frames} more frames, less the reference renderer's "
                             f"{driver:.0f} bytes for the same frames")
        rises = stretch_rises(resident, first_frames)
        self.assertLessEqual(min(rises), ALLOWED_RESIDENT_RISE_KIB,
                             f"resident anonymous memory rose in every stretch of "
                             f"{soak_frames // STRETCHES} frames, by {rises} KiB")

if __name__ == "__main__":
    unittest.main()
