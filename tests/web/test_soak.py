"""The page over 3,600 frames: the JavaScript heap it holds, measured after a
collection every 100 frames, must stay level. It is judged by its floor in
each of six stretches, as the native soak is: a leak lifts every stretch, a
one-time step only one. The same soak with 64 bytes kept every frame, planted
from outside the page, must fail, so that the judgement is seen to catch it."""

import os
import unittest

from tolvane_testing import expected, settings
from tolvane_testing.browser import page_url, web_dir
from tolvane_testing.chromium import Chromium
from tolvane_testing.programs import DEFAULT
from tolvane_testing.waiting import allowed

WARM_UP_FRAMES = 600
SOAK_FRAMES = 3600
SAMPLE_FRAMES = 100
STRETCHES = 6
SOAK_SIZE = (160, 120)
# A leak of 64 bytes a frame, each kept in a typed array of its own, lifts
# each stretch of 600 frames by about 110 KiB; seen here in correct runs:
# rises of the floor of at most 7 KiB.
ALLOWED_RISE = 16 * 1024
# Counts the frames, and types keys as the page's buttons do, one a frame.
SET_UP = """(function () {
  window.tolvaneFrames = 0;
  tolvaneAfterSwap.push(function () {
    tolvaneFrames++;
    if (window.tolvaneLeak) window.tolvaneLeak.push(new Uint8Array(64));
  });
  window.tolvaneTurn = function (frames) {
    var codes = CODES;  // every turn's, and 1, which only redraws
    return new Promise(function (done) {
      var left = frames;
      (function next() {
        if (left-- == 0) return done(tolvaneFrames);
        var target = tolvaneFrames + 1;
        Module.tolvaneKey(codes[left % codes.length]);
        (function wait() { if (tolvaneFrames >= target) next(); else requestAnimationFrame(wait); })();
      })();
    });
  };
})()"""


SET_UP = SET_UP.replace("CODES", str([expected.key_code(turn) for turn in expected.TURNS] + [ord("1")]))


class SoakTest(unittest.TestCase):
    # Where DevTools can read the heap.
    engines = ("chromium",)

    def setUp(self):
        if not os.path.isfile(os.path.join(web_dir(), f"{DEFAULT}.html")):
            self.fail("TOLVANE_WEB_DIR must name the web build")
        # Without keeping the calls, which would keep every call of every
        # frame, and with frames as fast as they are drawn.
        self.browser = Chromium(record=False, frame_rate_limit=False)
        self.addCleanup(self.browser.close)

    def turn(self, frames):
        """A key a frame for that many frames, waited for as the wait policy
        waits, at least a frame a second: not in one evaluation, which has
        one ordinary wait's time."""
        self.browser.evaluate(f"window.tolvaneTurned = false; tolvaneTurn({frames}).then("
                              "function () { window.tolvaneTurned = true; }); 1")
        self.browser.wait_for("window.tolvaneTurned", f"{frames} frames", timeout=allowed(frames / 20))

    def heap_after(self, frames):
        self.turn(frames)
        self.browser.call("HeapProfiler.collectGarbage", session=True)
        return self.browser.call("Runtime.getHeapUsage", session=True)["usedSize"]

    def stretch_rises(self, leak):
        """The rise of the heap's floor from each stretch of the soak to the next."""
        self.browser.open(page_url(DEFAULT))
        # The page draws its first frame a moment after it has its context;
        # counting starts after that frame, so that each frame counted is a key's.
        self.browser.wait_for("window.tolvaneSwapCount > 0", "the page's first frame")
        # Drawn small: what a frame keeps in the heap is the same at any size,
        # and the software rasterizer's time is not what is measured.
        self.browser.evaluate(f"Module.tolvaneResize({SOAK_SIZE[0]}, {SOAK_SIZE[1]})")
        self.browser.wait_for(f"Module.tolvaneWindowSize().join() === '{SOAK_SIZE[0]},{SOAK_SIZE[1]}'",
                              "the drawing at its soak size")
        self.browser.evaluate(SET_UP)
        if leak:
            self.browser.evaluate("window.tolvaneLeak = []")
        for _ in range(WARM_UP_FRAMES // SAMPLE_FRAMES):
            self.turn(SAMPLE_FRAMES)
        samples = [self.heap_after(SAMPLE_FRAMES) for _ in range(SOAK_FRAMES // SAMPLE_FRAMES)]
        self.assertEqual(self.browser.evaluate("tolvaneFrames"), WARM_UP_FRAMES + SOAK_FRAMES)
        per = len(samples) // STRETCHES
        floors = [min(samples[n * per:(n + 1) * per]) for n in range(STRETCHES)]
        return [later - earlier for earlier, later in zip(floors, floors[1:])]

    def test_the_heap_stays_level(self):
        rises = self.stretch_rises(leak=False)
        if settings.setting("WEB_MEASURE"):
            print(f"rises of the heap's floor: {rises}")
        self.assertLessEqual(min(rises), ALLOWED_RISE,
                             f"the heap rose in every stretch of {SOAK_FRAMES // STRETCHES} frames, "
                             f"by {rises} bytes")

    def test_a_leak_of_64_bytes_a_frame_is_caught(self):
        rises = self.stretch_rises(leak=True)
        self.assertGreater(min(rises), ALLOWED_RISE, f"rises with a planted leak: {rises}")


if __name__ == "__main__":
    unittest.main()
