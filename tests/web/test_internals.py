"""The configure's check of the Emscripten internals the page's layer
relies on (cmake/emscripten-internals.js, over web/start.js's table), run
against the sources of the Emscripten that built the pages: each must be
found where Emscripten defines it, a key of its library object's literal or
a field assigned to it, not merely a word somewhere. Invented fields of
objects that do exist are each named, and a layer that relies on one stops
the configure with its name; so does a layer linked in another order than
its files say."""

import os
import shutil
import subprocess
import unittest

from tolvane_testing import scratch, settings
from tolvane_testing.waiting import allowed

# Fields that no Emscripten defines, on objects it does: each the name of a
# common word or of another object, which a search for words would find.
INVENTED = {"Browser": ["value", "length", "GLUT"], "GLEmulation": ["mode"], "GL": ["value"]}


def planted(start_js):
    """start.js with the invented fields in its table of what it relies on."""
    for object, fields in INVENTED.items():
        listed = f"      {object}: ["
        assert listed in start_js, f"start.js lists no fields of {object}"
        start_js = start_js.replace(listed, listed + "".join(f"'{field}', " for field in fields), 1)
    return start_js


class InternalsTest(unittest.TestCase):
    # Of the build, in no browser.
    engines = ()

    def setUp(self):
        self.dir = scratch.folder("internals")
        self.addCleanup(shutil.rmtree, self.dir, True)
        with open(os.path.join(settings.source_dir(), "web", "start.js")) as start:
            self.start_js = start.read()

    def lacking(self, start_js):
        path = os.path.join(self.dir, "start.js")
        with open(path, "w") as out:
            out.write(start_js)
        result = subprocess.run(["node", os.path.join(settings.source_dir(), "cmake", "emscripten-internals.js"),
                                 settings.setting("EMSCRIPTEN_SOURCES"), path],
                                capture_output=True, text=True, timeout=allowed(3))
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout.split()

    def test_what_the_layer_relies_on_is_all_defined(self):
        self.assertEqual(self.lacking(self.start_js), [])

    def test_each_invented_field_is_named(self):
        self.assertEqual(self.lacking(planted(self.start_js)),
                         [f"{object}.{field}" for object, fields in INVENTED.items() for field in fields])

    def configure_copy(self, path, change):
        """The web build's configure of a copy of the tree with one file
        changed; what it said, once it has failed."""
        tree = scratch.tree_copy(os.path.join(self.dir, "tree"))
        with open(os.path.join(tree, path)) as file:
            text = file.read()
        with open(os.path.join(tree, path), "w") as out:
            out.write(change(text))
        env = dict(os.environ, NODE_PATH="/usr/share/nodejs")
        result = subprocess.run(["emcmake", "cmake", "-S", tree, "-B", os.path.join(self.dir, "build"),
                                 "-DCMAKE_BUILD_TYPE=Release"],
                                env=env, capture_output=True, text=True, timeout=allowed(6))
        self.assertNotEqual(result.returncode, 0, "the configure went on")
        return " ".join(result.stderr.split())

    def test_a_layer_relying_on_one_stops_the_configure(self):
        said = self.configure_copy(os.path.join("web", "start.js"), planted)
        for object, fields in INVENTED.items():
            for field in fields:
                self.assertIn(f"{object}.{field}", said)

    def test_a_layer_linked_in_another_order_stops_the_configure(self):
        listed = "set(TOLVANE_PAGE_LAYER batch screen start context page)"
        said = self.configure_copy(os.path.join("cmake", "web.cmake"),
                                   lambda text: text.replace(listed, listed.replace("batch screen", "screen batch")))
        self.assertIn("web/screen.js is linked as the page's layer 1 of 5", said)


if __name__ == "__main__":
    unittest.main()
