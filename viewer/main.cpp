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
#include "window.h"

#include <GL/glut.h>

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
