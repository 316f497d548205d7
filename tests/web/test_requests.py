"""What a page asks for, in a browser engine (TOLVANE_BROWSER): nothing but
itself, opened from disk (as Chromium and Firefox tell; WebKit's driver
tells nothing) or from a web server of the test's own on 127.0.0.1, which
counts what it is asked for in every engine; and a served page that starts
again with its server gone."""

import functools
import http.server
import threading
import unittest

from tolvane_testing import expected
from tolvane_testing.expected import keys
from tolvane_testing.browser import DRAWING_TEXT, PageTestCase, page_url, web_dir
from tolvane_testing.programs import DEFAULT, NAMES, PROGRAMS, TITLES


def view_text(angles):
    """How the drawing's text gives a view."""
    return f"turned {angles[0]:g}° about X and {angles[1]:g}° about Y"


class CountingHandler(http.server.SimpleHTTPRequestHandler):
    """Serves the web build and notes every path asked for."""

    def do_GET(self):
        self.server.paths.append(self.path)
        super().do_GET()

    def log_message(self, *args):
        pass


class RequestsTestCase(PageTestCase):
    """What a page asks for, as the engine tells it (Chromium and Firefox;
    WebKit's WebDriver tells nothing), and as a web server of the test's own
    sees it (every engine)."""

    def own_requests_only(self, url, pictures=()):
        """The page at url fetched itself, and pictures (addresses) alone."""
        requested = self.browser.requested_urls()
        if requested is None:
            return
        others = [u for u in requested if u != url and not u.startswith("data:")]
        self.assertEqual(sorted(set(others)), sorted(pictures), "the page fetched more than itself")
        self.assertTrue(requested, f"{self.browser.name} told of no request at all")

    def open_page(self, url, program):
        self.browser.events.clear()
        self.browser.open(url)
        self.browser.wait_for(f"document.title === {TITLES[program]!r}", "the title")


class FetchTest(RequestsTestCase):

    def test_a_page_from_disk_fetches_nothing_else(self):
        if self.browser.requested_urls() is None:
            self.skipTest(f"{self.browser.name}'s driver tells of no requests;"
                          f" web.{self.browser.name}.served counts the served pages' instead")
        for program in expected.SCALES:
            with self.subTest(program=program):
                self.open_page(page_url(program), program)
                self.own_requests_only(page_url(program))


class ServedTest(RequestsTestCase):

    def serve(self):
        """A server of the web build on 127.0.0.1, stopped with the test or
        by the function returned; and its address."""
        handler = functools.partial(CountingHandler, directory=web_dir())
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        server.paths = []
        thread = threading.Thread(target=server.serve_forever, daemon=True)
        thread.start()
        stopped = []

        def stop():
            if not stopped:
                stopped.append(True)
                server.shutdown()
                server.server_close()
                thread.join()
        self.addCleanup(stop)
        return server, f"http://127.0.0.1:{server.server_address[1]}/", stop

    def test_pages_work_from_a_web_server_on_127_0_0_1(self):
        server, base, _ = self.serve()
        self.browser.events.clear()
        self.browser.open(base + "index.html")
        links = self.browser.evaluate(
            "Array.from(document.querySelectorAll('a')).map(function (a) { return a.href; })")
        self.assertEqual(links, [base + f"{program}.html" for program in NAMES])
        # The index shows each program's picture, its icon.
        pictures = [f"/{PROGRAMS[program].icon}.png" for program in NAMES]
        self.browser.wait_for("Array.from(document.images).every(function (i) {"
                              " return i.complete && i.naturalWidth > 0; })", "the pictures")
        self.own_requests_only(base + "index.html", [base + p[1:] for p in pictures])
        for program in expected.SCALES:
            with self.subTest(program=program):
                self.open_page(base + f"{program}.html", program)
                self.browser.settle()
                self.own_requests_only(base + f"{program}.html")
        self.assertEqual(server.paths[:1] + sorted(server.paths[1:1 + len(pictures)]) +
                         server.paths[1 + len(pictures):],
                         ["/index.html"] + sorted(pictures) + [f"/{program}.html" for program in NAMES],
                         "what the server was asked for")

    def test_a_page_starts_again_with_the_server_gone_keeping_what_was_set(self):
        server, base, stop = self.serve()
        url = base + f"{DEFAULT}.html"
        self.open_page(url, DEFAULT)
        self.browser.wait_for(f"{DRAWING_TEXT}.indexOf('turned') >= 0", "the first frame")
        self.browser.evaluate("document.getElementById('letters').click();"
                              "document.getElementById('width').value = '500';"
                              "document.getElementById('height').value = '300';"
                              "document.getElementById('resize').click()")
        self.browser.wait_for("Module.tolvaneWindowSize().join() === '500,300'", "the new size")
        turned = view_text(expected.turned(expected.START_ANGLES, keys("turn +X")))
        self.browser.evaluate(f"Module.tolvaneKey({expected.key_code('turn +X')})")
        self.browser.wait_for(f"{DRAWING_TEXT}.indexOf({turned!r}) >= 0", "the turned view")
        self.browser.evaluate("document.querySelector(\"button[data-key='27']\").click()")
        self.browser.wait_for("!document.getElementById('restart').hidden", "Start again")
        stop()
        self.browser.events.clear()
        self.browser.start_again(lambda: self.browser.click("#restart"))
        self.assertIn(view_text(expected.START_ANGLES), self.browser.evaluate(DRAWING_TEXT), "the first view")
        self.browser.wait_for("Module.tolvaneWindowSize().join() === '500,300'", "the size kept")
        self.assertEqual(self.browser.evaluate(
            "[document.getElementById('letters').checked, document.getElementById('width').value,"
            " document.getElementById('height').value, location.href]"), [False, "500", "300", url])
        self.assertEqual([u for u in self.browser.requested_urls() or [] if not u.startswith("data:")], [],
                         "asked for after starting again")
        self.assertEqual(server.paths, [f"/{DEFAULT}.html"], "what the server was asked for")

if __name__ == "__main__":
    unittest.main()
