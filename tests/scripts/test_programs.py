"""The programs' table in CMakeLists.txt against what is said of it
elsewhere: the oracle's own statement of each program (its SCALE, title,
menu name, icon and AppStream id) must be its row's, a row the oracle does
not state fails here by name, and every text that lists the programs must
list the table's, in its order. A program added, renamed or taken out
shows here in every place that still says otherwise."""

import os
import re
import shlex
import unittest

from tolvane_testing import expected, settings
from tolvane_testing.programs import PRODUCT, PROGRAMS


def source(*parts):
    return os.path.join(settings.source_dir(), *parts)


def table():
    """Each add_viewer() row of CMakeLists.txt, in order, as its fields."""
    with open(source("CMakeLists.txt"), encoding="utf-8") as cmake:
        text = cmake.read()
    rows = {}
    for name, body in re.findall(r"(?ms)^add_viewer\((\w+)\n(.*?)\)$", text):
        fields = {}
        for line in body.splitlines():
            words = shlex.split(line)
            fields[words[0]] = words[1:] if words[0] == "OTHER" else " ".join(words[1:])
        rows[name] = fields
    return rows


def listed(words, last="and"):
    """Words as a text lists them: "A and B", "A, B and C"."""
    return words[0] if len(words) == 1 else f"{', '.join(words[:-1])} {last} {words[-1]}"


def text(*path):
    with open(source(*path), encoding="utf-8") as file:
        return " ".join(file.read().split())


class ProgramsTest(unittest.TestCase):

    def test_each_row_is_the_oracles_statement_of_its_program(self):
        rows = table()
        self.assertEqual(sorted(rows), sorted(PROGRAMS),
                         "the programs of the table, against those the oracle states "
                         "(tests/tolvane_testing/programs.py)")
        for name, row in rows.items():
            stated = PROGRAMS[name]
            with self.subTest(program=name):
                self.assertEqual(float(row["SCALE"]), stated.scale)
                self.assertEqual((row["TITLE"], row["NAME"], row["ICON"], row["APPSTREAM_ID"]),
                                 (stated.title, stated.menu_name, stated.icon, stated.appstream_id))
                self.assertEqual(set(row["OTHER"]), set(rows) - {name}, "OTHER, the other programs")

    def test_the_grid_rule_gives_the_prescribed_programs_their_known_grids(self):
        # By hand: 24 / 2 = 12, so the middle sample lies at 0 and the last
        # at 23 / 12 - 1; 24 / 6 = 4, so at 12 / 4 - 1 = 2 and 23 / 4 - 1 = 4.75.
        for scale, known in ((2.0, (12.0, 0.0, expected.f32(23 / 12 - 1))), (6.0, (4.0, 2.0, 4.75))):
            with self.subTest(scale=scale):
                divisor = expected.scale_divisor(scale)
                self.assertEqual((divisor, expected.grid_coordinate(12, divisor),
                                  expected.grid_coordinate(23, divisor)), known)

    def test_the_view_rule_gives_the_prescribed_programs_their_known_views(self):
        # By hand: the narrow grid lies wholly in front of the eye at the
        # start, and its known vertices in the window seen straight down;
        # the wide one's near corner reaches the eye at the start, so a half
        # turn shows it whole, and straight down its known vertices are past
        # the window's edge, so it is seen level, turned to look along them.
        narrow, wide = sorted(PROGRAMS, key=lambda name: PROGRAMS[name].scale)
        self.assertEqual([expected.whole_mesh_view(narrow), expected.known_vertices_view(narrow)],
                         [expected.START_VIEW, expected.STRAIGHT_DOWN])
        self.assertEqual([expected.whole_mesh_view(wide), expected.known_vertices_view(wide)],
                         [expected.HALF_TURN, expected.LEVEL_TURNED])

    def test_every_text_lists_the_tables_programs(self):
        names = list(table())
        menu = [f'"{table()[name]["NAME"]}"' for name in names]
        for where, said in [
                (("README.md",), f"The package puts {listed([f'`{n}`' for n in names])} in /usr/bin"),
                (("debian", "control"), f"{listed(names)} show the surface"),
                (("web", "README.txt"), f"{listed(names)} show the radial sine wave"),
                (("web", "README.txt"), f"Open index.html, {listed([f'{n}.html' for n in names], 'or')} in a"),
                (("data", "README-windows.txt.in"), f"{listed(names)} show the radial sine wave"),
                (("data", "README-windows.txt.in"), f"Start menu ({listed(menu)})"),
                (("docs", "platforms.md"), f"Both hold {', '.join(f'`{n}.exe`' for n in names)}, "
                                           f"`{PRODUCT}Launcher.exe`"),
                (("docs", "platforms.md"), f"a Start-menu entry for each program, {listed(menu)}"),
                (("docs", "platforms.md"), f"build-web/: {', '.join(f'{n}.html' for n in names)} and index.html")]:
            with self.subTest(text=os.path.join(*where), says=said):
                self.assertIn(said, text(*where))


if __name__ == "__main__":
    unittest.main()
