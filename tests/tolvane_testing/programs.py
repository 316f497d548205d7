"""The two programs: what each is called, how wide it draws the grid, its
window title, the name a menu shows, its icon and its AppStream id."""

from collections import namedtuple

Program = namedtuple("Program", "name scale title menu_name icon appstream_id")

PROGRAMS = {
    "Tolvane": Program("Tolvane", 2.0, "A height map representing a tolvane",
                       "Tolvane", "tolvane", "org.tolvane.Tolvane"),
    "TolvaneScaled": Program(
        "TolvaneScaled", 6.0,
        "A height map representing a tolvane after the described SCALE variable change",
        "Tolvane Scaled", "tolvane-scaled", "org.tolvane.TolvaneScaled"),
}
# The product both belong to: its folder and its entry among a system's
# installed programs.
PRODUCT = "Tolvane"
NAMES = list(PROGRAMS)
TITLES = {name: program.title for name, program in PROGRAMS.items()}
SCALES = {name: program.scale for name, program in PROGRAMS.items()}
# The program that draws the grid widest.
WIDEST = max(NAMES, key=SCALES.get)
