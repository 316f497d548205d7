"""The two programs: what each is called, how wide it draws the grid, its
window title, the name a menu shows, its icon, the square of its start-up
picture the icon is made of, and its AppStream id; and the views the picture
tests photograph it in, as turns (expected.keys names their
keys): one that shows the whole mesh in front of the eye, and one in which
the mesh's known vertices are in the window and not hidden."""

from collections import namedtuple

Program = namedtuple("Program", "name scale title menu_name icon icon_square appstream_id "
                                 "whole_mesh_view known_vertices_view")

PROGRAMS = {
    # The square in the middle of the window that holds its surface at the
    # start; its views: the start, straight down.
    "Tolvane": Program("Tolvane", 2.0, "A height map representing a tolvane",
                       "Tolvane", "tolvane", 440, "org.tolvane.Tolvane",
                       (), (("turn +X", 4),)),
    "TolvaneScaled": Program(
        "TolvaneScaled", 6.0,
        "A height map representing a tolvane after the described SCALE variable change",
        # The wide grid fills the window's whole height (480 of 640 x 480).
        "Tolvane Scaled", "tolvane-scaled", 480, "org.tolvane.TolvaneScaled",
        # Its near corner reaches the eye at the start: a half turn shows it
        # whole; level, and turned by 135 degrees so that its samples at
        # X = Z = 2 lie straight ahead, its known vertices.
        (("turn +Y", 6),), (("turn -X", 2), ("turn +Y", 6))),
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
