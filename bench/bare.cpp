// The least a viewer of this kind can cost: the same window, render state,
// projection and callbacks as the viewer, but each frame only clears and
// swaps. The benchmark measures the viewer against it, and gives it the
// viewer's window size on its command line (-geometry WIDTHxHEIGHT).
#include "window.h"

#include <GL/glut.h>
#include <cstdlib>

// An empty white frame.
static void drawScene()
{
    glClearColor(1.0f, 1.0f, 1.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glFlush();
    glutSwapBuffers();
}

// Esc quits; every other key redraws, as in the viewer.
static void handleKeyboard(unsigned char key, int, int)
{
    if (key == 27)
        exit(0);
    glutPostRedisplay();
}

int main(int argc, char **argv)
{
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    glutCreateWindow("An empty frame");
    glutReshapeFunc(handleResize);
    glutDisplayFunc(drawScene);
    glutKeyboardFunc(handleKeyboard);
    initRendering();
    glutMainLoop();
    return 0;
}
