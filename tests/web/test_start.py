"""A page that cannot start its program, in a browser engine
(TOLVANE_BROWSER), says in its line what is missing, ends with status 1
before any GL call, leaves its controls disabled and throws nothing: with
no WebAssembly, with a module that does not compile, with a runtime that
lacks an internal the page's layer relies on, with a WebGL context that
cannot be made, and served under a Content-Security-Policy that refuses
WebAssembly. Where the page's own scripts do not run at all (JavaScript
off, or a policy that refuses inline scripts), a line says so and every
control is disabled. Served under the policy that web/README.txt.in names, it
works."""

import functools
import http.server
import os
import re
import shutil
import threading
import unittest

from tolvane_testing import browser, expected, scratch
from tolvane_testing.browser import page_url, web_dir
from tolvane_testing.page_module import spoil_module
from tolvane_testing.programs import DEFAULT, NAMES

README = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "web", "README.txt.in")
STATUS = "document.getElementById('status').textContent"
CONTROLS = ("Array.from(document.querySelectorAll('.controls button, .controls input'))"
            ".map(function (c) { return c.disabled; })")
# The drawing's text once the first frame has told the page its view.
STARTED = "document.getElementById('canvas').getAttribute('aria-label').indexOf('turned') >= 0"
# Where a context cannot be made: every canvas refuses one.
NO_CONTEXT = "HTMLCanvasElement.prototype.getContext = function () { return null; };"


def readme_policy():
    """The Content-Security-Policy that web/README.txt.in names."""
    with open(README) as readme:
        return re.search(r"^\s*Content-Security-Policy: (.+)$", readme.read(), re.M).group(1)


def assert_says_it_needs_its_scripts(case, engine, url, words):
    """The page shows the line with the words, and every control is disabled."""
    engine.open(url)
    shown = engine.evaluate(
        "Array.from(document.querySelectorAll('.notice')).filter(function (p) {"
        " return p.offsetHeight > 0; }).map(function (p) { return p.textContent; })")
    case.assertEqual(len(shown), 1, shown)
    case.assertIn(words, " ".join(shown[0].split()))
    case.assertEqual(set(engine.evaluate(CONTROLS)), {True}, "controls that look live")


class PolicyHandler(http.server.SimpleHTTPRequestHandler):
    """Serves the web build with the server's policy on every answer."""

    def end_headers(self):
        self.send_header("Content-Security-Policy", self.server.policy)
        super().end_headers()

    def log_message(self, *args):
        pass


class StartTest(unittest.TestCase):

    def start(self, **options):
        engine = browser.start(**options)
        self.addCleanup(engine.close)
        return engine

    def serve(self, policy):
        """The address of the web build served on 127.0.0.1 under policy."""
        server = http.server.ThreadingHTTPServer(
            ("127.0.0.1", 0), functools.partial(PolicyHandler, directory=web_dir()))
        server.policy = policy
        thread = threading.Thread(target=server.serve_forever, daemon=True)
        thread.start()
        self.addCleanup(thread.join)
        self.addCleanup(server.server_close)
        self.addCleanup(server.shutdown)
        return f"http://127.0.0.1:{server.server_address[1]}/"

    def assert_stopped(self, engine, url, *words):
        engine.open(url)
        status = engine.wait_for(STATUS, "the page's line")
        for word in words:
            self.assertIn(word, status)
        self.assertEqual(engine.evaluate("Module.exitStatus"), 1)
        self.assertEqual(set(engine.evaluate(CONTROLS)), {True}, "controls left enabled")
        self.assertIn("could not start",
                      engine.evaluate("document.getElementById('canvas').getAttribute('aria-label')"))
        # Where the recorder is in the page (not in WebKit's pages from a
        # server): nothing uncaught, no GL call.
        if engine.evaluate("window.tolvaneConsole !== undefined"):
            self.assertEqual(engine.evaluate("window.tolvaneConsole"), [])
            self.assertEqual([name for name, _ in engine.calls()
                              if name.startswith("gl") and not name.startswith("glut")], [])

    def test_without_webassembly_the_page_says_so(self):
        engine = self.start(before_page="delete window.WebAssembly;")
        self.assert_stopped(engine, page_url(DEFAULT), "needs WebAssembly")

    def copy(self, html):
        """A page of the first program's name with the given text, in a
        scratch folder of the test's."""
        folder = scratch.folder("page")
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        path = os.path.join(folder, f"{DEFAULT}.html")
        with open(path, "w", encoding="utf-8") as out:
            out.write(html)
        return path

    def test_a_module_that_does_not_compile_is_said(self):
        # The page with its module's first bytes ("\0asm") spoilt.
        with open(os.path.join(web_dir(), f"{DEFAULT}.html"), encoding="utf-8") as page:
            html = page.read()
        self.assert_stopped(self.start(), "file://" + self.copy(spoil_module(html)), "did not compile")

    def test_an_emscripten_without_an_internal_the_layer_relies_on_is_named(self):
        # Copies of the page whose runtime has an internal under another
        # name, as another Emscripten might, each of which the page must
        # name as it stops: what it is, its definition in the page, and the
        # name the page must give.
        with open(os.path.join(web_dir(), f"{DEFAULT}.html"), encoding="utf-8") as page:
            html = page.read()
        for what, defined, named in [
                # GLUT's reshape listener, through which the layer tells the
                # program of a resize.
                ("the browser glue's resize listeners", r"\bresizeListeners(?=\s*:\s*\[\])",
                 "Browser.resizeListeners"),
                ("the matrices' library the emulation's setup gives it",
                 r"\bGLImmediate\.matrixLib(?=\s*=[^=])", "GLImmediateSetup"),
                # A library function is written as a function or an arrow's
                # variable, by Emscripten's release.
                ("the emulation's glEnd the layer keeps",
                 r"\b(?:function|var)\s+tolvaneEmulatedGlEnd(?=\s*[(=])", "tolvaneEmulatedGlEnd"),
                ("the emulation's glRotated", r"\b(?:function|var)\s+_glRotated(?=\s*[(=])",
                 "_glRotated")]:
            with self.subTest(what):
                renamed, count = re.subn(defined, lambda found: found.group(0) + "OfAnother", html)
                self.assertEqual(count, 1, f"{what}: its definition in the page")
                self.assert_stopped(self.start(), "file://" + self.copy(renamed),
                                    "lacks what the page relies on", named)

    def test_a_context_that_cannot_be_made_is_said(self):
        engine = self.start(before_page=NO_CONTEXT)
        self.assert_stopped(engine, page_url(DEFAULT), "needs WebGL", "could not make")

    def test_a_policy_that_refuses_webassembly_is_named(self):
        refusing = readme_policy().replace(" 'wasm-unsafe-eval'", "")
        self.assertNotEqual(refusing, readme_policy())
        self.assert_stopped(self.start(), self.serve(refusing) + f"{DEFAULT}.html",
                            "Content-Security-Policy", "'wasm-unsafe-eval'")

    def test_a_policy_that_refuses_the_pages_own_scripts_is_said(self):
        refusing = readme_policy().replace(" 'unsafe-inline'", "", 1)
        self.assertNotEqual(refusing, readme_policy())
        assert_says_it_needs_its_scripts(self, self.start(), self.serve(refusing) +
                                         f"{DEFAULT}.html", "'unsafe-inline'")

    def test_the_pages_work_under_the_policy_the_readme_names(self):
        engine = self.start()
        base = self.serve(readme_policy())
        for program in NAMES:
            with self.subTest(program=program):
                engine.open(base + f"{program}.html")
                engine.wait_for(STARTED, "the first frame")
                self.assertEqual(engine.evaluate(STATUS), "")
                self.assertEqual(engine.evaluate("Module.tolvaneWindowSize()"),
                                 list(expected.WINDOW_SIZE))
                before = engine.evaluate("document.getElementById('canvas').getAttribute('aria-label')")
                engine.key(expected.keys("turn +X"))
                engine.wait_for("document.getElementById('canvas').getAttribute('aria-label') !== "
                                f"{before!r}", "the view after a turn")
                if engine.evaluate("window.tolvaneConsole !== undefined"):
                    self.assertEqual(engine.evaluate("window.tolvaneConsole"), [])


class ScriptsOffTest(unittest.TestCase):
    """Apart, since an engine that cannot turn JavaScript off skips it."""

    def test_with_javascript_off_the_page_says_so(self):
        engine = browser.start()
        self.addCleanup(engine.close)
        engine.disable_scripts()
        assert_says_it_needs_its_scripts(self, engine, page_url(DEFAULT), "JavaScript is off")


if __name__ == "__main__":
    unittest.main()
