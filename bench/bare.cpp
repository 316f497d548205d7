// The least a viewer of this kind can cost: the same window, render state and
// callbacks as Tolvane, but each frame only clears and swaps. The benchmark
// measures the viewer against it.
#include <GL/glut.h>
#include <cstdlib>

// As in the viewer: the viewport and the projection, nothing else.
static void handleResize(int width, int height)
{
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, static_cast<double>(width) / static_cast<double>(height), 0.05, 100.0);
    glMatrixMode(GL_MODELVIEW);
}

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
    glutInitWindowSize(640, 480);
    glutCreateWindow("An empty frame");
    glutReshapeFunc(handleResize);
    glutDisplayFunc(drawScene);
    glutKeyboardFunc(handleKeyboard);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glutMainLoop();
    return 0;
}
