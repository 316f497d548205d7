"""The texts a user reads the keys in, each against the tests' own table of
what each key does (expected.ACTIONS): the README, the manual page, the
metainfo, the Windows README, the web pages' index and README, and the
page, its buttons, its words and the keys its drag sends. All but the
README are made by the build with the keys it reads from the program's
own rule (cmake/keys.cmake), and are read here as it makes them. A key
bound anew in the program shows here in every text the oracle disagrees
with, and in the README until it is written anew."""

import os
import re
import shutil
import subprocess
import unittest

from tolvane_testing import expected, scratch, settings
from tolvane_testing.waiting import allowed

AXES = {"turn +X": ("+", "X"), "turn -X": ("−", "X"), "turn +Y": ("+", "Y"), "turn -Y": ("−", "Y")}
# Each text's way of writing a minus before the 15 degrees.
MINUS = {"readme": "−", "manual": "\\-", "windows": "-", "page": "−", "index": "−"}


def text(*path):
    """A text as the user reads it: the README as it is, a template with the
    keys the build writes into it."""
    source = os.path.join(settings.source_dir(), *path)
    if path == ("README.md",):
        with open(source, encoding="utf-8") as readme:
            return readme.read()
    folder = scratch.folder("key-text")
    try:
        made = os.path.join(folder, path[-1])
        subprocess.run(["cmake", f"-DTEMPLATE={source}", f"-DOUTPUT={made}", "-P",
                        os.path.join(settings.source_dir(), "cmake", "keys.cmake")],
                       check=True, capture_output=True, timeout=allowed())
        with open(made, encoding="utf-8") as text:
            return text.read()
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def letter(action):
    return expected.ACTIONS[action].upper()


def turn_words(action, minus):
    sign, axis = AXES[action]
    return f"{minus if sign == '−' else '+'}15", axis


class KeyTextsTest(unittest.TestCase):

    def assert_lists(self, where, found, wanted):
        """That a text lists, in its own form, every turn's key, and each key once."""
        self.assertEqual(found, wanted, f"the keys {where} lists, against the tests' table")

    def test_the_readme_lists_each_turns_key(self):
        rows = re.findall(r"^\| `([A-Z])` / `([a-z])` \| turn (?:the surface|it) ([+−]15)° about ([XY]) \|$",
                          text("README.md"), re.M)
        self.assert_lists("the README", rows, [
            (letter(a), letter(a).lower(), *turn_words(a, MINUS["readme"])) for a in expected.TURNS])

    def test_the_manual_page_lists_each_turns_key(self):
        entries = re.findall(r'^\.BR ([A-Z]) ", " ([a-z])\nTurn (?:the surface|it) (\\?-?\+?15) degrees about ([XY])\.$',
                             text("man", "viewer.1.in"), re.M)
        self.assert_lists("the manual page", entries, [
            (letter(a), letter(a).lower(), *turn_words(a, MINUS["manual"])) for a in expected.TURNS])

    def test_the_windows_readme_lists_each_turns_key(self):
        lines = re.findall(r"^  ([A-Z]) / ([a-z])    turn (?:the surface|it) ([+-]15) degrees about ([XY])$",
                           text("data", "README-windows.txt.in"), re.M)
        self.assert_lists("the Windows README", lines, [
            (letter(a), letter(a).lower(), *turn_words(a, MINUS["windows"])) for a in expected.TURNS])

    def test_the_web_index_lists_each_turns_key(self):
        rows = re.findall(r"^    <tr><td>([A-Z]) / ([a-z])</td><td>turn (?:the surface|it) ([+−]15)° about ([XY])</td></tr>$",
                          text("web", "index.html.in"), re.M)
        self.assert_lists("the web pages' index", rows, [
            (letter(a), letter(a).lower(), *turn_words(a, MINUS["index"])) for a in expected.TURNS])

    def test_the_web_readme_names_each_turns_key(self):
        words = " ".join(text("web", "README.txt.in").split())
        self.assertIn(f"Keys: {letter('turn +X')} and {letter('turn -X')} turn the surface about X, "
                      f"{letter('turn +Y')} and {letter('turn -Y')} about Y, in 15-degree steps", words)

    def test_the_page_names_each_turns_key(self):
        page = text("web", "shell.html")
        buttons = re.findall(r'<button type="button" data-key="(\d+)" disabled>Turn ([+−]15)° about ([XY]) \(([A-Z])\)</button>',
                             page)
        self.assert_lists("the page's buttons", buttons, [
            (str(ord(letter(a))), *turn_words(a, MINUS["page"]), letter(a)) for a in expected.TURNS])
        every = ", ".join(letter(a) for a in expected.TURNS)
        self.assertIn(f"Letter keys turn the surface ({every})", page)
        pairs = (f"{letter('turn +X')} and {letter('turn -X')} turn the surface about X, "
                 f"{letter('turn +Y')} and {letter('turn -Y')} about Y")
        self.assertIn(f"Keys: {pairs}", page)
        spoken = (f"{letter('turn +X')} and {letter('turn -X')} turn it \" +\n"
                  f"        \"about X, {letter('turn +Y')} and {letter('turn -Y')} about Y")
        self.assertIn(spoken, page, "the drawing's description")
        # A drag sends the keys too: across, about Y; down and up, about X.
        drags = re.findall(r'\[event\.client([XY]) - drag\.[xy], "[xy]", (\d+), (\d+)\]', page)
        self.assertEqual(drags, [("X", str(ord(letter("turn +Y"))), str(ord(letter("turn -Y")))),
                                 ("Y", str(ord(letter("turn +X"))), str(ord(letter("turn -X"))))],
                         "the keys a drag sends")

    def test_the_metainfo_names_each_turns_key(self):
        words = " ".join(text("data", "viewer.metainfo.xml.in").split())
        self.assertIn(f"The keys {letter('turn +X')} and {letter('turn -X')} turn the surface in 15-degree "
                      f"steps about the horizontal axis, {letter('turn +Y')} and {letter('turn -Y')} "
                      "about the vertical one", words)


if __name__ == "__main__":
    unittest.main()
