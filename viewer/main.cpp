// A height map of the radial sine wave, turned with the keyboard.
//
// Keys:
//   S / s   turn the surface +15 degrees about X
//   W / w   turn it -15 degrees about X
//   Q / q   turn it +15 degrees about Y
//   E / e   turn it -15 degrees about Y
//   Esc     quit
// Any other character key only redraws.
//
// SCALE and WINDOW_TITLE come from the build.
#include "height_map.h"
#include "keyboard.h"
#include "surface.h"

#include <GL/glut.h>

// State that stays for the whole run: the depth test, passing equal depths so
// the filled surface covers the wireframe beneath it.
static void initRendering()
{
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
}

// The whole window, a 45-degree vertical field of view, and a depth range from
// 0.05 to 100 units in front of the eye.
static void handleResize(int width, int height)
{
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, static_cast<double>(width) / static_cast<double>(height), 0.05, 100.0);
    glMatrixMode(GL_MODELVIEW);
}

// Opens the window, registers the callbacks, fills the map and hands over to
// GLUT, which ends the process itself (Esc, or the window being closed).
int main(int argc, char **argv)
{
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(640, 480);
    glutCreateWindow(WINDOW_TITLE);

    glutReshapeFunc(handleResize);
    glutDisplayFunc(drawScene);
    glutKeyboardFunc(handleKeyboard);

    initRendering();
    buildHeightMap();
    glutMainLoop();
    return 0;
}
