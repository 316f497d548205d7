"""The programs: each row of the table in the tree's CMakeLists.txt, with
what it is called, how wide it draws the grid, its window title, the name a
menu shows, its icon and its AppStream id. The two programs the project is
made for are also stated here, on their own (PRESCRIBED), and
scripts.programs holds their rows to that; any other row is its own
statement, and the oracle's reference renderer still decides what it must
draw. The views the picture tests photograph each in, and the square of its
start-up picture its icon is cut from, are worked out by the oracle's rules
(expected.whole_mesh_view, known_vertices_view and icon_square)."""

import os
import re
import shlex
from collections import namedtuple

Program = namedtuple("Program", "name scale title menu_name icon appstream_id")

PRESCRIBED = {
    "Tolvane": Program("Tolvane", 2.0, "A height map representing a tolvane",
                       "Tolvane", "tolvane", "org.tolvane.Tolvane"),
    "TolvaneScaled": Program(
        "TolvaneScaled", 6.0,
        "A height map representing a tolvane after the described SCALE variable change",
        "Tolvane Scaled", "tolvane-scaled", "org.tolvane.TolvaneScaled"),
}
# The table these tests belong to: the tree they sit in.
TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "CMakeLists.txt")


def table_rows(path=TABLE):
    """Each add_viewer() row of the table, in order, as its fields."""
    with open(path, encoding="utf-8") as cmake:
        text = cmake.read()
    rows = {}
    for name, body in re.findall(r"(?ms)^add_viewer\((\w+)\n(.*?)\)$", text):
        rows[name] = {words[0]: " ".join(words[1:])
                      for words in (shlex.split(line) for line in body.splitlines())}
    return rows


def from_row(name, row):
    return Program(name, float(row["SCALE"]), row["TITLE"], row["NAME"], row["ICON"],
                   row["APPSTREAM_ID"])


PROGRAMS = {name: from_row(name, row) for name, row in table_rows().items()}
# The product they belong to: its folder and its entry among a system's
# installed programs.
PRODUCT = "Tolvane"
NAMES = list(PROGRAMS)
TITLES = {name: program.title for name, program in PROGRAMS.items()}
SCALES = {name: program.scale for name, program in PROGRAMS.items()}
# The program that draws the grid widest.
WIDEST = max(NAMES, key=SCALES.get)
# The program a test runs where every program would show the same (a page's
# controls, a start that fails): the one script/run starts when none is
# named, the table's first.
DEFAULT = NAMES[0]
