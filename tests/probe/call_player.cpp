// Plays one frame's GL calls over and over, each time at the next pair of
// view angles, swapping after each: the reference renderer's soak, which
// draws thousands of frames, at a compiled program's pace. What is drawn is
// the tests' model's, handed over as numbered calls; this only plays them.
#include <GL/gl.h>
#include <GL/glut.h>

namespace {

// The calls a frame is made of, numbered as the reference renderer numbers
// them (reference_renderer.PLAYED_CALLS).
enum Call {
    CLEAR_COLOR, CLEAR, PUSH_MATRIX, TRANSLATE, ROTATE, COLOR, LINE_WIDTH,
    BEGIN, VERTEX, END, POP_MATRIX, FLUSH
};

// Each call's arguments take four floats; a GL enum or bit mask is small
// enough to be held exactly in one.
constexpr int ARGUMENTS_PER_CALL = 4;

void play(int call, const float *a, float angle)
{
    switch (call) {
    case CLEAR_COLOR: glClearColor(a[0], a[1], a[2], a[3]); break;
    case CLEAR: glClear(static_cast<GLbitfield>(a[0])); break;
    case PUSH_MATRIX: glPushMatrix(); break;
    case TRANSLATE: glTranslatef(a[0], a[1], a[2]); break;
    case ROTATE: glRotatef(angle, a[1], a[2], a[3]); break;
    case COLOR: glColor3f(a[0], a[1], a[2]); break;
    case LINE_WIDTH: glLineWidth(a[0]); break;
    case BEGIN: glBegin(static_cast<GLenum>(a[0])); break;
    case VERTEX: glVertex3f(a[0], a[1], a[2]); break;
    case END: glEnd(); break;
    case POP_MATRIX: glPopMatrix(); break;
    case FLUSH: glFlush(); break;
    default: break;
    }
}

} // namespace

// Plays the count calls once for each of the frames pairs of angles: a
// frame's first rotation is by its first angle, the second by its second;
// every other rotation keeps the angle it was given.
extern "C" void play_frames(const int *calls, const float *arguments, int count,
                            const float *angles, int frames)
{
    for (int frame = 0; frame < frames; ++frame) {
        int rotations = 0;
        for (int n = 0; n < count; ++n) {
            const float *a = arguments + n * ARGUMENTS_PER_CALL;
            float angle = a[0];
            if (calls[n] == ROTATE && rotations < 2)
                angle = angles[frame * 2 + rotations++];
            play(calls[n], a, angle);
        }
        glutSwapBuffers();
    }
}
