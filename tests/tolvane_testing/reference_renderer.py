"""The expected picture of a view, drawn without the program under test: the
calls that expected.py works out from the rules are played through GL in a
window of this script's own, which the toolkit gives the buffers the design
asks for (RGB, double buffered, with depth), and read back from the buffer.

Run with DISPLAY set, as python3 -m tolvane_testing.reference_renderer
OUT_DIR PROGRAM:X:Y:WIDTH:HEIGHT[:DENSITY] ..., it writes OUT_DIR/N.ppm for
the Nth view; at a density of 2 its lines are twice as wide, as on a screen
with two device pixels to a pixel. With --show VIEW instead it shows the one view in a window at 0, 0,
says "shown" once it has swapped, and keeps it until its standard input
closes, so that the picture can be taken from the screen as the program's
is: at colour depths other than 24 bits the screen's pixels are not the
buffer's. With --soak PROGRAM it draws, one after another, the frames that
the keys on its standard input give the program (soak)."""

import ctypes
import ctypes.util
import os
import sys

from tolvane_testing import expected, settings

# Global, as a program's libraries are, so that a preloaded frame probe finds
# the calls it wraps.
_glut = ctypes.CDLL(ctypes.util.find_library("glut"), mode=ctypes.RTLD_GLOBAL)
_gl = ctypes.CDLL(ctypes.util.find_library("GL"), mode=ctypes.RTLD_GLOBAL)
_glu = ctypes.CDLL(ctypes.util.find_library("GLU"), mode=ctypes.RTLD_GLOBAL)

GLUT_RGB, GLUT_DOUBLE, GLUT_DEPTH = 0, 2, 16
GL_BACK = 0x0405
GL_RGB = 0x1907
GL_UNSIGNED_BYTE = 0x1401
GL_PACK_ALIGNMENT = 0x0D05

_FLOAT_CALLS = {"glClearColor": 4, "glTranslatef": 3, "glRotatef": 4, "glColor3f": 3,
                "glVertex3f": 3, "glLineWidth": 1}
for _name, _count in _FLOAT_CALLS.items():
    getattr(_gl, _name).argtypes = [ctypes.c_float] * _count
_glu.gluPerspective.argtypes = [ctypes.c_double] * 4
_glut.glutCreateWindow.argtypes = [ctypes.c_char_p]
_glut.glutCreateWindow.restype = ctypes.c_int
_DISPLAY_FUNC = ctypes.CFUNCTYPE(None)(lambda: None)
# The calls the call player plays, in its numbering; each takes four floats
# of arguments.
PLAYED_CALLS = ["glClearColor", "glClear", "glPushMatrix", "glTranslatef", "glRotatef",
                "glColor3f", "glLineWidth", "glBegin", "glVertex3f", "glEnd", "glPopMatrix",
                "glFlush"]
ARGUMENTS_PER_CALL = 4


def _play(calls, density=1.0):
    for name, args in calls:
        if name == "glLineWidth":
            args = (args[0] * density,)
        if name != "glXSwapBuffers":
            getattr(_gl, name)(*args)


def _reshape(width, height):
    """The projection as the rules give it; GLU works out the matrix, as it
    does for the program."""
    _gl.glViewport(0, 0, width, height)
    _gl.glMatrixMode(expected.GL_PROJECTION)
    _gl.glLoadIdentity()
    _glu.gluPerspective(*expected.projection(width, height))
    _gl.glMatrixMode(expected.GL_MODELVIEW)


def render(program, angles, width, height, density=1.0):
    """The frame's pixels as PPM data, rows from the top."""
    _glut.glutInitWindowSize(width, height)
    window = _glut.glutCreateWindow(b"reference")
    _glut.glutDisplayFunc(_DISPLAY_FUNC)
    _play(expected.start_calls())
    _reshape(width, height)
    _play(expected.frame_calls(program, angles), density)
    _gl.glFinish()
    _gl.glPixelStorei(GL_PACK_ALIGNMENT, 1)
    _gl.glReadBuffer(GL_BACK)
    pixels = ctypes.create_string_buffer(width * height * 3)
    _gl.glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels)
    _glut.glutDestroyWindow(window)
    rows = [pixels.raw[y * width * 3:(y + 1) * width * 3] for y in range(height)]
    return b"P6\n%d %d\n255\n" % (width, height) + b"".join(reversed(rows))


def show(view):
    """Draws the view when the toolkit first asks for the window's picture,
    as it asks the program, and swaps it onto the screen."""
    program, x, y, width, height = view.split(":")

    def display():
        _play(expected.start_calls())
        _reshape(int(width), int(height))
        _play(expected.frame_calls(program, (float(x), float(y))))
        _glut.glutSwapBuffers()
        _gl.glFinish()
        shown.append(True)
    shown, callback = [], ctypes.CFUNCTYPE(None)(display)
    _glut.glutInitWindowSize(int(width), int(height))
    _glut.glutInitWindowPosition(0, 0)
    _glut.glutCreateWindow(b"reference")
    _glut.glutDisplayFunc(callback)
    while not shown:
        _glut.glutMainLoopEvent()
    print("shown", flush=True)
    sys.stdin.read()


def soak(program, keys):
    """Draws the frames that typing the keys gives the program, one after
    another in one window of the program's size, each swapped, with no key
    or other event: what the driver holds for these calls alone, for the
    frame probe preloaded here to read after each swap. The frames' calls
    are worked out once, since one frame's differ from another's only in
    the two rotations' angles, and the call player plays them."""
    width, height = expected.WINDOW_SIZE
    _glut.glutInitWindowSize(width, height)
    _glut.glutCreateWindow(b"reference")
    _glut.glutDisplayFunc(_DISPLAY_FUNC)
    _play(expected.start_calls())
    _reshape(width, height)
    frame = [(name, args) for name, args in expected.frame_calls(program, expected.START_ANGLES)
             if name != "glXSwapBuffers"]
    unplayed = {name for name, _ in frame} - set(PLAYED_CALLS)
    if unplayed:
        raise AssertionError(f"the call player plays no {', '.join(sorted(unplayed))}")
    calls = (ctypes.c_int * len(frame))(*(PLAYED_CALLS.index(name) for name, _ in frame))
    arguments = (ctypes.c_float * (len(frame) * ARGUMENTS_PER_CALL))(
        *(value for _, args in frame
          for value in (tuple(args) + (0.0,) * ARGUMENTS_PER_CALL)[:ARGUMENTS_PER_CALL]))
    angles = [angle for pair in expected.angle_sequence(keys) for angle in pair]
    player = ctypes.CDLL(settings.call_player())
    player.play_frames(calls, arguments, len(frame), (ctypes.c_float * len(angles))(*angles),
                       len(angles) // 2)
    _gl.glFinish()


def main(out_dir, views):
    argc = ctypes.c_int(1)
    argv = (ctypes.c_char_p * 2)(b"reference", None)
    _glut.glutInit(ctypes.byref(argc), argv)
    _glut.glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH)
    if out_dir == "--show":
        show(views[0])
        return
    if out_dir == "--soak":
        soak(views[0], sys.stdin.read())
        return
    for number, view in enumerate(views):
        program, x, y, width, height, *density = view.split(":")
        ppm = render(program, (float(x), float(y)), int(width), int(height),
                     float(density[0]) if density else 1.0)
        with open(os.path.join(out_dir, f"{number}.ppm"), "wb") as out:
            out.write(ppm)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2:])
