"""The programs' table in CMakeLists.txt against what is said of it
elsewhere: the oracle's own statement of the two programs the project is
made for (their SCALE, title, menu name, icon and AppStream id) must be
their rows', the oracle's rules must give those two the grids, views and
icon squares worked out by hand, and every text that lists the programs
must list the table's, in its order. A program added, renamed or taken out
shows here in every place that still says otherwise."""

import os
import unittest

from tolvane_testing import expected, settings
from tolvane_testing.programs import PRESCRIBED, PRODUCT, PROGRAMS, table_rows


def source(*parts):
    return os.path.join(settings.source_dir(), *parts)


def listed(words, last="and"):
    """Words as a text lists them: "A and B", "A, B and C"."""
    return words[0] if len(words) == 1 else f"{', '.join(words[:-1])} {last} {words[-1]}"


def text(*path):
    with open(source(*path), encoding="utf-8") as file:
        return " ".join(file.read().split())


class ProgramsTest(unittest.TestCase):

    def test_the_prescribed_programs_rows_are_the_oracles_statement_of_them(self):
        rows = table_rows()
        for name, stated in PRESCRIBED.items():
            with self.subTest(program=name):
                self.assertIn(name, rows, "a program the project is made for, missing from the table")
                row = rows[name]
                self.assertEqual(float(row["SCALE"]), stated.scale)
                self.assertEqual((row["TITLE"], row["NAME"], row["ICON"], row["APPSTREAM_ID"]),
                                 (stated.title, stated.menu_name, stated.icon, stated.appstream_id))
        self.assertEqual(list(PROGRAMS), list(rows), "the oracle's programs, against the table's")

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
        narrow, wide = sorted(PRESCRIBED, key=lambda name: PRESCRIBED[name].scale)
        self.assertEqual([expected.whole_mesh_view(narrow), expected.known_vertices_view(narrow)],
                         [expected.START_VIEW, expected.STRAIGHT_DOWN])
        self.assertEqual([expected.whole_mesh_view(wide), expected.known_vertices_view(wide)],
                         [expected.HALF_TURN, expected.LEVEL_TURNED])

    def test_the_icon_rule_gives_the_prescribed_programs_their_known_squares(self):
        # By hand: the narrow grid's start-up picture lies between rows 96
        # and 399, inside 20 pixels of the top and bottom, so its icon is
        # cut from the middle 440; the wide one runs past the window's
        # edges, so from the whole height of 480.
        narrow, wide = sorted(PRESCRIBED, key=lambda name: PRESCRIBED[name].scale)
        self.assertEqual((expected.icon_square(narrow), expected.icon_square(wide)), (440, 480))

    def test_every_text_lists_the_tables_programs(self):
        names = list(PROGRAMS)
        menu = [f'"{PROGRAMS[name].menu_name}"' for name in names]
        for where, said in [
                (("README.md",), f"The package puts {listed([f'`{n}`' for n in names])} in /usr/bin"),
                (("debian", "control"), f"{listed(names)} show the surface"),
                (("web", "README.txt.in"), f"{listed(names)} show the radial sine wave"),
                (("web", "README.txt.in"), f"Open index.html, {listed([f'{n}.html' for n in names], 'or')} in a"),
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
