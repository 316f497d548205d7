"""The two programs: what each is called, how wide it draws the grid, its
window title, the name a menu shows, its icon, the square of its start-up
picture the icon is made of, and its AppStream id. The views the picture
tests photograph each in are worked out by the oracle's rule
(expected.whole_mesh_view and known_vertices_view)."""

from collections import namedtuple

Program = namedtuple("Program", "name scale title menu_name icon icon_square appstream_id")

PROGRAMS = {
    # The square in the middle of the window that holds its surface at the
    # start.
    "Tolvane": Program("Tolvane", 2.0, "A height map representing a tolvane",
                       "Tolvane", "tolvane", 440, "org.tolvane.Tolvane"),
    "TolvaneScaled": Program(
        "TolvaneScaled", 6.0,
        "A height map representing a tolvane after the described SCALE variable change",
        # The wide grid fills the window's whole height (480 of 640 x 480).
        "Tolvane Scaled", "tolvane-scaled", 480, "org.tolvane.TolvaneScaled"),
}
# The product both belong to: its folder and its entry among a system's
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
