"""What the docs name is there: in the README and docs/, every file or
folder of the tree written in backticks, every script's option given with
it, every test named by its CTest name, and every link to a file of the
tree and to a heading in it. A file renamed, an option dropped or a test
taken out shows here until the text says the same."""

import glob
import os
import re
import unittest

from tolvane_testing import settings

# The tree's top-level folders, whose paths the docs write in backticks.
TOP = ("script", "docs", "tests", "web", "data", "debian", "cmake", "viewer", "bench", "man", "windows")
# Each test's first word, its label, and the folder of tests/ its modules are in.
TEST_FOLDERS = {"x11": "x11", "desktop": "desktops", "remote": "remote", "package": "package",
                "scripts": "scripts", "wine": "wine", "emulated": "emulated", "web": "web",
                "release": "release", "lint": "lint"}


def source(*parts):
    return os.path.join(settings.source_dir(), *parts)


def docs():
    """Each doc, by its path in the tree, with its text."""
    paths = ["README.md"] + sorted(os.path.relpath(path, settings.source_dir())
                                   for path in glob.glob(source("docs", "*.md")))
    texts = {}
    for path in paths:
        with open(source(path), encoding="utf-8") as doc:
            texts[path] = doc.read()
    return texts


def quoted(text):
    """Everything the text writes in backticks, code blocks aside."""
    text = re.sub(r"(?ms)^```.*?^```$", "", text)
    return re.findall(r"`([^`\n]+)`", text)


def test_names(folder):
    """The last words a test of that folder's modules may end in: each
    module's name less test_, with its underscores and without, and each
    class's less its Test, in lower case."""
    names = set()
    for path in glob.glob(source("tests", folder, "test_*.py")):
        module = os.path.basename(path)[len("test_"):-len(".py")]
        names.update({module, module.replace("_", "")})
        with open(path, encoding="utf-8") as module:
            names.update(name.lower() for name in re.findall(r"^class (\w+)Test\b", module.read(), re.M))
    return names


def slug(heading):
    """A heading's anchor, as the forges make it."""
    return re.sub(r"[^\w\- ]", "", heading.strip().lower()).replace(" ", "-")


class DocsTest(unittest.TestCase):

    def test_every_file_a_doc_names_is_there(self):
        for doc, text in docs().items():
            for token in quoted(text):
                word = token.split()[0]
                if not re.match(rf"^({'|'.join(TOP)})(/|$)", word) or not re.match(r"^[\w./*-]+$", word):
                    continue
                with self.subTest(doc=doc, path=word):
                    self.assertTrue(glob.glob(source(word)), f"{doc} names {word}, which is not in the tree")

    def test_every_option_a_doc_gives_a_script_is_the_scripts(self):
        for doc, text in docs().items():
            for token in quoted(text):
                words = token.split()
                if not re.match(r"^script/[\w/-]+$", words[0]) or not os.path.isfile(source(words[0])):
                    continue
                with open(source(words[0]), encoding="utf-8") as script:
                    told = script.read().split("\nset -eu", 1)[0]
                for option in (word for word in words[1:] if re.match(r"^--[a-z-]+$", word)):
                    with self.subTest(doc=doc, command=token):
                        self.assertTrue(option in told, f"{doc}: {words[0]} takes no {option}")

    def test_every_test_a_doc_names_is_registered(self):
        for doc, text in docs().items():
            for token in quoted(text):
                first, _, rest = token.partition(".")
                if first not in TEST_FOLDERS or not re.match(r"^[a-z0-9_.]+$", rest):
                    continue
                with self.subTest(doc=doc, test=token):
                    self.assertIn(rest.split(".")[-1], test_names(TEST_FOLDERS[first]),
                                  f"{doc} names the test {token}, which no module of tests/ holds")

    def test_every_link_to_the_tree_is_there_with_its_heading(self):
        texts = docs()
        for doc, text in texts.items():
            for target in re.findall(r"\]\(([^)\s]+)\)", text):
                if re.match(r"^[a-z]+:", target):
                    continue
                path, _, anchor = target.partition("#")
                path = os.path.normpath(os.path.join(os.path.dirname(doc), path)) if path else doc
                with self.subTest(doc=doc, link=target):
                    self.assertTrue(os.path.exists(source(path)), f"{doc} links to {path}, which is not there")
                    if anchor and path in texts:
                        headings = {slug(h) for h in re.findall(r"^#+ (.+)$", texts[path], re.M)}
                        self.assertIn(anchor, headings, f"{doc} links to a heading {path} lacks")


if __name__ == "__main__":
    unittest.main()
