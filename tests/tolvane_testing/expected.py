"""What the viewers must do, worked out from their rules independently of the
program: the height map, the grid mapping, the colour bands, the key rules,
the projection and the GL calls of one frame."""

import math
import struct

from tolvane_testing.programs import SCALES

MAP_SIZE = 24
START_ANGLES = (30.0, 45.0)
# The largest width or height the page's size fields take, in CSS pixels.
LARGEST_PAGE_SIZE = 4096
# The window the programs ask for, in pixels, and the projection of every
# reshape: the field of view in degrees, the near and the far plane.
WINDOW_SIZE = (640, 480)
FIELD_OF_VIEW, NEAR, FAR = 45.0, 0.05, 100.0


def projection(width, height):
    """gluPerspective's arguments for a window of width x height."""
    return (FIELD_OF_VIEW, width / height, NEAR, FAR)

GL_LINE_LOOP = 0x0002
GL_TRIANGLE_STRIP = 0x0005
GL_DEPTH_BUFFER_BIT = 0x0100
GL_COLOR_BUFFER_BIT = 0x4000
GL_LEQUAL = 0x0203
GL_DEPTH_TEST = 0x0B71
GL_MODELVIEW = 0x1700
GL_PROJECTION = 0x1701


def f32(value):
    """value rounded to single precision, as a GL call or float variable holds it."""
    return struct.unpack("f", struct.pack("f", value))[0]


RED = (1.0, 0.0, 0.0)
GREEN = (0.0, f32(0.8), 0.0)
BLUE = (0.0, 0.0, 1.0)
WHITE = (1.0, 1.0, 1.0)


def height_map():
    return [[f32(math.sin(math.sqrt(x * x + z * z)) / 2)
             for z in (-6.0 + 0.5 * j for j in range(MAP_SIZE))]
            for x in (-6.0 + 0.5 * i for i in range(MAP_SIZE))]


HEIGHTS = height_map()


def grid_divisor(program):
    return scale_divisor(SCALES[program])


def scale_divisor(scale):
    """The per-frame divisor a SCALE gives: MAP_SIZE / SCALE in double,
    stored as a float."""
    return f32(MAP_SIZE / scale)


def grid_coordinate(k, divisor):
    return f32(k / divisor - 1.0)


def vertex(program, a, b):
    divisor = grid_divisor(program)
    return (grid_coordinate(a, divisor), HEIGHTS[a][b], grid_coordinate(b, divisor))


# The colour bands, lowest first: each band's colour, its name, and the
# height it ends below (None for the highest, which has no top).
BANDS = ((RED, "red", -0.2), (GREEN, "green", 0.2), (BLUE, "blue", None))


def band(height):
    for colour, _, top in BANDS:
        if top is None or height < top:
            return colour


# Key rules. The tests name what a key does; this table alone says which
# letter does it (either case), so that a rebound key changes the product's
# rule, this table and the texts that list the keys, and no test.
ACTIONS = {"turn +X": "s", "turn -X": "w", "turn +Y": "q", "turn -Y": "e"}
TURNS = list(ACTIONS)
# Each turn's axis (0 for x, 1 for y) and its 15-degree step.
_TURNED = {"turn +X": (0, 15.0), "turn -X": (0, -15.0), "turn +Y": (1, 15.0), "turn -Y": (1, -15.0)}
_ACTION_OF = {letter: action for action, letter in ACTIONS.items()}


def keys(*actions):
    """The letters that do the actions in turn: each an action's name, or
    a name and how many times, as ("turn +Y", 6)."""
    letters = ""
    for action in actions:
        name, times = (action, 1) if isinstance(action, str) else action
        letters += ACTIONS[name] * times
    return letters


def key_code(action):
    """The code a browser gives the action's key: its capital letter's."""
    return ord(ACTIONS[action].upper())


def turned(angles, key):
    """The view angles (x, y) after one key: past 360 an angle comes back
    to 0 and below 0 to 360, and 360 itself is kept."""
    action = _ACTION_OF.get(key.lower())
    if action is None:
        return angles
    axis, step = _TURNED[action]
    angle = f32(angles[axis] + step)
    if angle > 360.0:
        angle = f32(angle - 360.0)
    elif angle < 0.0:
        angle = f32(angle + 360.0)
    return (angle, angles[1]) if axis == 0 else (angles[0], angle)


def angle_sequence(keys, start=START_ANGLES):
    """The angles after each key in turn."""
    angles, sequence = start, []
    for key in keys:
        angles = turned(angles, key)
        sequence.append(angles)
    return sequence


# Calls.

def perspective(fovy, aspect, near, far):
    """The column-major matrix gluPerspective multiplies onto the projection."""
    f = 1.0 / math.tan(math.radians(fovy) / 2)
    return (f / aspect, 0.0, 0.0, 0.0,
            0.0, f, 0.0, 0.0,
            0.0, 0.0, (far + near) / (near - far), -1.0,
            0.0, 0.0, 2 * far * near / (near - far), 0.0)


def start_calls():
    return [("glEnable", (GL_DEPTH_TEST,)), ("glDepthFunc", (GL_LEQUAL,))]


def reshape_calls(width, height):
    """What a reshape to width x height sends; the matrix is compared with a
    tolerance, since GLU computes it its own way."""
    return [("glViewport", (0, 0, width, height)),
            ("glMatrixMode", (GL_PROJECTION,)),
            ("glLoadIdentity", ()),
            ("glMultMatrixd", (perspective(*projection(width, height)),)),
            ("glMatrixMode", (GL_MODELVIEW,))]


# glutSwapBuffers flushes once more itself before it swaps.
SWAP_CALLS = [("glFlush", ()), ("glXSwapBuffers", ())]


def frame_calls(program, angles):
    """Every call of one frame drawn at the view angles (x, y)."""
    x_rotation, y_rotation = angles
    calls = [("glClearColor", (1.0, 1.0, 1.0, 0.0)),
             ("glClear", (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT,)),
             ("glPushMatrix", ()),
             ("glTranslatef", (0.0, 0.0, -3.5)),
             ("glRotatef", (x_rotation, 1.0, 0.0, 0.0)),
             ("glRotatef", (y_rotation, 0.0, 1.0, 0.0)),
             ("glColor3f", WHITE),
             ("glLineWidth", (2.0,))]
    cells = [(i, j) for i in range(MAP_SIZE - 1) for j in range(MAP_SIZE - 1)]
    for i, j in cells:
        calls.append(("glBegin", (GL_LINE_LOOP,)))
        for a, b in ((i + 1, j), (i, j), (i, j + 1), (i + 1, j), (i + 1, j + 1), (i, j + 1)):
            calls.append(("glVertex3f", vertex(program, a, b)))
        calls.append(("glEnd", ()))
    for i, j in cells:
        calls.append(("glBegin", (GL_TRIANGLE_STRIP,)))
        for a, b in ((i + 1, j), (i, j), (i + 1, j + 1), (i, j + 1)):
            calls.append(("glColor3f", band(HEIGHTS[a][b])))
            calls.append(("glVertex3f", vertex(program, a, b)))
        calls.append(("glEnd", ()))
    calls += [("glPopMatrix", ()), ("glFlush", ())]
    return calls + SWAP_CALLS


# Where a model point lands in the window.

def _multiply(m, v):
    """Column-major 4x4 matrix m times 4-vector v."""
    return [sum(m[col * 4 + row] * v[col] for col in range(4)) for row in range(4)]


def _rotation(angle, axis):
    c, s = math.cos(math.radians(angle)), math.sin(math.radians(angle))
    if axis == "x":
        return (1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1)
    return (c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1)


def window_position(point, angles=START_ANGLES, size=WINDOW_SIZE):
    """(column, row from the top) of a model point, through the same
    translation, rotations, projection and viewport as the frame; None for a
    point nearer than the near plane, which the frame clips away."""
    width, height = size
    v = list(point) + [1.0]
    v = _multiply(_rotation(angles[1], "y"), v)
    v = _multiply(_rotation(angles[0], "x"), v)
    v = [v[0], v[1], v[2] - 3.5, v[3]]
    clip = _multiply(perspective(*projection(width, height)), v)
    if clip[3] <= 0.05:
        return None
    ndc_x, ndc_y = clip[0] / clip[3], clip[1] / clip[3]
    return (int((ndc_x + 1) / 2 * width), int((1 - ndc_y) / 2 * height))


# The views the picture tests photograph a program in, worked out by a rule
# from where its mesh lands, as turns from the start (keys() names their
# keys), so that any SCALE has its own.

# Samples whose colour the heights fix: the origin (0), x = 0, z = 1
# (sin(1)/2) and x = 0, z = 4.5 (sin(4.5)/2).
KNOWN_VERTICES = [((12, 12), GREEN), ((12, 14), BLUE), ((12, 21), RED)]
# The views tried, in turn: the start, a half turn about Y, straight down,
# and level, turned by 135 degrees so that the samples at X = Z = 2 lie
# straight ahead.
START_VIEW, HALF_TURN, STRAIGHT_DOWN, LEVEL_TURNED = (), (("turn +Y", 6),), (("turn +X", 4),), \
    (("turn -X", 2), ("turn +Y", 6))


def view_angles(view):
    """The view angles after a view's turns."""
    return (angle_sequence(keys(*view)) or [START_ANGLES])[-1]


def whole_mesh_view(program):
    """The first of the start and a half turn about Y in which the whole mesh
    lies in front of the eye, none of it clipped by the near plane."""
    for view in (START_VIEW, HALF_TURN):
        angles = view_angles(view)
        if all(window_position(vertex(program, a, b), angles) is not None
               for a in range(MAP_SIZE) for b in range(MAP_SIZE)):
            return view
    raise AssertionError(f"{program}: no view tried shows the whole mesh in front of the eye")


def known_vertices_view(program, margin=2):
    """The first of straight down, where nothing of the surface hides
    another part, and level, turned to look along the samples, in which the
    known vertices lie inside the window, margin pixels from its edges."""
    width, height = WINDOW_SIZE
    for view in (STRAIGHT_DOWN, LEVEL_TURNED):
        angles = view_angles(view)
        places = [window_position(vertex(program, a, b), angles) for (a, b), _ in KNOWN_VERTICES]
        if all(p and margin <= p[0] < width - margin and margin <= p[1] < height - margin for p in places):
            return view
    raise AssertionError(f"{program}: no view tried shows the known vertices inside the window")


# The icon's square, centred in the start-up window, is the window's height
# less this margin above and below where the whole mesh lies inside it, and
# the whole height where the mesh runs past it.
ICON_MARGIN = 20


def icon_square(program):
    """The side of the square, in the middle of the window at the start, that
    a program's icon is cut from."""
    width, height = WINDOW_SIZE
    rows = [window_position(vertex(program, a, b)) for a in range(MAP_SIZE) for b in range(MAP_SIZE)]
    inside = all(p and ICON_MARGIN <= p[1] < height - ICON_MARGIN for p in rows)
    return height - 2 * ICON_MARGIN if inside else height
