"""The web pages in a browser engine (TOLVANE_BROWSER: chromium, firefox or
webkit), each with software WebGL: the program's own gl, glu and glut calls,
value for value, at the start, after keys and after a resize; the picture
against the native reference rendering of the same view; the title, the
drawing area, Escape, the heading and the controls, the buttons, the size
control, the console and the index on a phone; the message where the page
cannot draw. What a page fetches is test_requests'."""

import os
import unittest

from tolvane_testing import browser, expected, settings
from tolvane_testing.expected import keys
from tolvane_testing.browser import PageTestCase, page_url, web_dir
from tolvane_testing.page_module import page_module
from tolvane_testing.checks import photograph_views
from tolvane_testing.images import pixels_off
from tolvane_testing.programs import DEFAULT, PROGRAMS, TITLES, WIDEST
from tolvane_testing.reference import reference_pictures
from tolvane_testing.traces import assert_calls, assert_run, split_frames

GLUT_RGB_DOUBLE_DEPTH = 18
# Both ways about both axes, x down through 0 to 345 and back to 360, in both
# cases, and a key without an action.
KEYS = keys(("turn -X", 3), ("turn +Y", 2), "turn -Y") + keys("turn +X").upper() + "1"
RESIZED = (800, 300)

# The picture: a pixel counts as different where a channel differs from the
# native one by more than COLOUR_STEP levels; no more of them may be than
# the engine allows for its rasterizer (Engine.pixels_off_allowed).
COLOUR_STEP = 25
# The white wireframe inside the surface: as many white pixels there as in the
# native picture, to within WHITE_RATIO (measured: 99.8 to 100.2 %; about 50 %
# with 1-pixel lines).
WHITE_RATIO = (0.9, 1.1)
# The line under the controls, and the controls: where each is, and whether
# it is disabled.
STATUS = "document.getElementById('status').textContent"
CONTROLS = """Array.from(document.querySelectorAll('.controls button, .controls input'))
    .map(function (c) { var r = c.getBoundingClientRect();
                        return [r.x, r.y, r.width, r.height, c.disabled]; })"""
# The least height, in CSS pixels, that a fingertip hits reliably, and a
# phone's viewport.
FINGER = 44
PHONE = (390, 844)
# The views photographed: the start, then after each group of keys.
PICTURE_KEYS = ["", keys("turn +X"), keys(("turn +Y", 2), "turn -Y")]


def frame(program, angles):
    """The calls of one frame as the page sees them: the program's glFlush,
    then the toolkit's swap."""
    calls = expected.frame_calls(program, angles)
    return calls[:-len(expected.SWAP_CALLS)] + [("glutSwapBuffers", ())]


def reshape(width, height):
    return [("glViewport", (0, 0, width, height)), ("glMatrixMode", (expected.GL_PROJECTION,)),
            ("glLoadIdentity", ()), ("gluPerspective", expected.projection(width, height)),
            ("glMatrixMode", (expected.GL_MODELVIEW,))]


def start_up():
    """glutInit to glutMainLoop; the pointers' values are the program's own."""
    return [("glutInit", None), ("glutInitDisplayMode", (GLUT_RGB_DOUBLE_DEPTH,)),
            ("glutInitWindowSize", expected.WINDOW_SIZE), ("glutCreateWindow", None),
            ("glutReshapeFunc", None), ("glutDisplayFunc", None), ("glutKeyboardFunc", None),
            ("glEnable", (expected.GL_DEPTH_TEST,)), ("glDepthFunc", (expected.GL_LEQUAL,)),
            ("glutMainLoop", ())]


class CallsTest(PageTestCase):

    def test_every_frame_makes_exactly_the_calls_of_the_rules(self):
        for program in expected.SCALES:
            with self.subTest(program=program):
                page = self.open(program)
                for key in KEYS:
                    page.type_key(key)
                page.resize(*RESIZED)
                want = [start_up() + reshape(*expected.WINDOW_SIZE) + frame(program, expected.START_ANGLES)]
                want += [[("glutPostRedisplay", ())] + frame(program, angles)
                         for angles in expected.angle_sequence(KEYS)]
                want += [reshape(*RESIZED) + frame(program, expected.angle_sequence(KEYS)[-1])]
                assert_run(self, program, self.page.calls(), want, swap="glutSwapBuffers")


def white_inside_surface(pixels, reference, width, height, radius=3):
    """White pixels of pixels where most of the reference's neighbourhood, a
    square of 2 radius + 1, is surface: the wireframe seen through the mesh."""
    surface = [[0] * (width + 1) for _ in range(height + 1)]
    for y in range(height):
        row, above, total = surface[y + 1], surface[y], 0
        for x in range(width):
            n = 3 * (y * width + x)
            total += reference[n:n + 3] != b"\xff\xff\xff"
            row[x + 1] = above[x + 1] + total
    count = 0
    for y in range(radius, height - radius):
        for x in range(radius, width - radius):
            n = 3 * (y * width + x)
            if pixels[n] < 230 or pixels[n + 1] < 230 or pixels[n + 2] < 230:
                continue
            top, bottom, left, right = y - radius, y + radius + 1, x - radius, x + radius + 1
            inside = (surface[bottom][right] - surface[top][right] - surface[bottom][left]
                      + surface[top][left])
            count += inside * 2 > (2 * radius + 1) ** 2
    return count


class PictureTest(PageTestCase):

    def test_the_picture_is_the_native_one_with_2_pixel_lines(self):
        for program in expected.SCALES:
            with self.subTest(program=program):
                views, pictures, _ = photograph_views(self.open(program), PICTURE_KEYS, RESIZED)
                for view, picture, want in zip(views, pictures, reference_pictures(program, views)):
                    width, height, got = picture.width, picture.height, picture.pixels
                    self.assertEqual((width, height), (want.width, want.height), f"size at {view}")
                    different = pixels_off(picture, want, COLOUR_STEP)
                    self.assertLessEqual(different, self.browser.pixels_off_allowed[1],
                                         f"pixels more than {COLOUR_STEP} levels off at {view}")
                    white = white_inside_surface(got, want.pixels, width, height)
                    native = white_inside_surface(want.pixels, want.pixels, width, height)
                    ratio = white / native
                    if settings.setting("WEB_MEASURE"):
                        print(f"{program} {view}: {different} px off, wireframe {ratio:.4f}")
                    self.assertTrue(WHITE_RATIO[0] <= ratio <= WHITE_RATIO[1],
                                    f"wireframe pixels {white} against the native {native} at {view}")


class PageBehaviourTest(PageTestCase):

    def test_title_drawing_area_and_depth_buffer(self):
        for program in expected.SCALES:
            with self.subTest(program=program):
                page = self.open(program)
                self.assertEqual(page.title(), TITLES[program])
                self.assertEqual(page.size(), expected.WINDOW_SIZE)
                self.assertTrue(self.browser.evaluate("Module.ctx.getContextAttributes().depth"))

    def test_escape_ends_the_program_and_later_keys_do_nothing(self):
        self.open(DEFAULT)
        self.assertEqual(self.browser.evaluate(STATUS), "")
        controls_before = self.browser.evaluate(CONTROLS)
        calls = len(self.browser.calls())
        self.assertEqual(self.page.quit(), 0)
        self.assertIn("ended", self.browser.evaluate(STATUS))
        self.assertFalse(self.browser.evaluate("document.getElementById('restart').hidden"),
                         "no way offered to start again")
        controls = self.browser.evaluate(CONTROLS)
        self.assertEqual([c[:4] for c in controls], [c[:4] for c in controls_before],
                         "the controls moved when the line came")
        self.assertEqual([c[4] for c in controls], [True] * len(controls),
                         "controls left enabled after Escape")
        for key in keys("turn +X", "turn +Y"):
            self.browser.key(key)
        self.browser.evaluate("Module.tolvaneResize(320, 200)")
        self.browser.canvas_screenshot()  # lets any frame that was asked for come
        self.assertEqual(len(self.browser.calls()), calls, "calls after Escape")
        self.assertEqual(self.page.size(), expected.WINDOW_SIZE)

    def test_the_page_names_its_program_links_the_index_and_fits_a_finger(self):
        for program in expected.SCALES:
            with self.subTest(program=program):
                self.open(program)
                self.assertEqual(self.browser.evaluate("document.querySelector('h1').textContent"),
                                 PROGRAMS[program].menu_name)
                self.assertEqual(self.browser.evaluate(
                    "Array.from(document.querySelectorAll('a')).map(function (a) {"
                    " return a.getAttribute('href'); })"), ["index.html"])
                heights = [c[3] for c in self.browser.evaluate(CONTROLS)]
                self.assertGreaterEqual(min(heights), FINGER, "a control's height")

    def test_the_index_reads_on_a_phone(self):
        self.browser.set_viewport(*PHONE)
        self.browser.open(page_url("index"))
        width = self.browser.evaluate("window.innerWidth")
        self.assertLessEqual(width, max(PHONE[0], self.browser.narrowest_viewport), "the viewport")
        self.assertLessEqual(self.browser.evaluate("document.documentElement.scrollWidth"), width,
                             "the index is wider than a phone")
        lines = self.browser.evaluate(
            "Array.from(document.querySelectorAll('td:first-child')).map(function (cell) {"
            " var range = document.createRange(); range.selectNodeContents(cell);"
            " return [cell.textContent, range.getClientRects().length]; })")
        self.assertEqual(len(lines), 5)
        self.assertEqual([key for key, count in lines if count != 1], [], "keys on two lines")

    def test_the_console_stays_quiet(self):
        self.open(WIDEST)
        self.page.type_key(keys("turn +X"))
        self.page.resize(500, 250)
        self.assertEqual(self.browser.evaluate("window.tolvaneConsole"), [])

    def test_the_buttons_send_the_keys(self):
        self.open(DEFAULT)
        angles = expected.START_ANGLES
        for key in keys(*expected.TURNS):
            before = self.browser.swaps()
            self.browser.click(f"#keys button[data-key='{ord(key.upper())}']")
            self.browser.wait_swaps(before + 1)
            angles = expected.turned(angles, key)
            rotations = [args for name, args in self.browser.calls()[-9600:]
                         if name == "glRotatef"][-2:]
            self.assertEqual((rotations[0][0], rotations[1][0]), angles, f"after the {key} button")
        self.browser.click("button[data-key='27']")
        self.assertEqual(self.browser.wait_for("String(Module.exitStatus)", "the end"), "0")

    def test_the_size_control_resizes_and_redraws_at_once(self):
        self.open(WIDEST)
        before = self.browser.swaps()
        self.browser.evaluate("document.getElementById('width').value = 500;"
                              "document.getElementById('height').value = 250;")
        self.browser.click("#resize")
        self.browser.wait_swaps(before + 1)
        last_frame = split_frames(self.page.calls(), "glutSwapBuffers")[-2]
        assert_calls(self, reshape(500, 250) + frame(WIDEST, expected.START_ANGLES),
                     last_frame, "after the size control")
        self.assertEqual(self.page.size(), (500, 250))


class CannotDrawTest(unittest.TestCase):
    """Where the page cannot draw, it says why in its line, ends with
    status 1 before drawing anything, and throws nothing."""

    def assert_stopped(self, browser_, url, words):
        browser_.open(url)
        status = browser_.wait_for(STATUS, "the page's line")
        self.assertIn(words, status)
        self.assertEqual(browser_.evaluate("Module.exitStatus"), 1)
        self.assertEqual(browser_.evaluate("window.tolvaneConsole"), [])
        self.assertEqual([name for name, _ in browser_.calls() if name.startswith("gl")
                          and not name.startswith("glut")], [], "GL calls")
        controls = browser_.evaluate(CONTROLS)
        self.assertEqual([c[4] for c in controls], [True] * len(controls), "controls left enabled")

    def test_without_webgl_the_page_says_so(self):
        off = browser.start(webgl=False)
        self.addCleanup(off.close)
        self.assert_stopped(off, page_url(DEFAULT), "needs WebGL")

    def test_an_emulation_without_what_the_layer_relies_on_is_named(self):
        # A page whose layer relies on one thing more, which no emulation has.
        on = browser.start()
        self.addCleanup(on.close)
        self.assert_stopped(on, page_url("TolvaneUnknownEmulation"),
                            "GLImmediate.stateOfAnotherRelease")


class ModuleTest(unittest.TestCase):
    # The module is compared once, in no browser.
    engines = ()

    def module(self, page):
        with open(os.path.join(web_dir(), page), encoding="utf-8") as html:
            found = page_module(html.read())
        self.assertIsNotNone(found, f"no module in {page}")
        return found

    def test_the_pages_layer_leaves_the_module_as_it_is(self):
        module = self.module(f"{DEFAULT}.html")
        self.assertEqual(module[:4], b"\0asm")
        self.assertTrue(module == self.module("TolvaneWithoutLayer.html"),
                        "the module differs from the one built without the page's layer")


if __name__ == "__main__":
    unittest.main()
