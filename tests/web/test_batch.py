"""The page's batching of a frame's primitives, in a browser engine: a frame
is one upload and one draw, where the emulation alone makes one of each for
every primitive, and the batched pictures are those of the same page with the
batching off (?unbatched), at six views of each program."""

import unittest

from tolvane_testing import expected
from tolvane_testing.expected import keys
from tolvane_testing.browser import Page, PageTestCase, page_url
from tolvane_testing.checks import photograph_views
from tolvane_testing.images import pixels_off

# Counts the WebGL calls that upload vertices and draw, from now on.
COUNT_CALLS = """(function () {
  var gl = Module.ctx;
  window.tolvaneGlCounts = {};
  ['drawArrays', 'drawElements', 'bufferData', 'bufferSubData'].forEach(function (name) {
    var original = gl[name];
    window.tolvaneGlCounts[name] = 0;
    gl[name] = function () { window.tolvaneGlCounts[name]++; return original.apply(this, arguments); };
  });
})()"""
PRIMITIVES = 2 * (expected.MAP_SIZE - 1) ** 2  # the wireframe's loops and the surface's strips
# Both ways about both axes, through a wrap bound, then a resize: six views.
KEY_GROUPS = ["", keys("turn +X"), keys(("turn +Y", 2), "turn -Y"), keys(("turn -X", 4)),
              keys(("turn -Y", 2)) + keys("turn +Y").upper()]
RESIZED = (800, 300)
# A pixel differs where a channel is more than this many levels off.
COLOUR_STEP = 25


class BatchTest(PageTestCase):

    def frame_counts(self, url):
        """The uploads and draws of the frame that a key causes."""
        page = Page(self.browser, url)
        self.browser.evaluate(COUNT_CALLS)
        page.type_key(keys("turn +X"))
        counts = self.browser.evaluate("window.tolvaneGlCounts")
        return (counts["bufferData"] + counts["bufferSubData"],
                counts["drawArrays"] + counts["drawElements"])

    def test_a_frame_is_one_upload_and_one_draw(self):
        for program in expected.SCALES:
            with self.subTest(program=program):
                self.assertEqual(self.frame_counts(page_url(program)), (1, 1))
                # The emulation draws each primitive and uploads it at least
                # once (Emscripten 3.1.69's sometimes in two parts).
                uploads, draws = self.frame_counts(page_url(program, "?unbatched"))
                self.assertEqual(draws, PRIMITIVES, "draws without the batch")
                self.assertGreaterEqual(uploads, PRIMITIVES, "uploads without the batch")

    def test_the_batched_pictures_are_the_unbatched_ones(self):
        for program in expected.SCALES:
            with self.subTest(program=program):
                views, batched, _ = photograph_views(Page(self.browser, page_url(program)),
                                                     KEY_GROUPS, RESIZED)
                _, unbatched, _ = photograph_views(
                    Page(self.browser, page_url(program, "?unbatched")), KEY_GROUPS, RESIZED)
                self.assertEqual(len(views), 6)
                for view, got, want in zip(views, batched, unbatched):
                    self.assertEqual((got.width, got.height), (want.width, want.height))
                    self.assertEqual(pixels_off(got, want, COLOUR_STEP), 0,
                                     f"pixels more than {COLOUR_STEP} levels off at {view}")


if __name__ == "__main__":
    unittest.main()
