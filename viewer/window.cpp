// Render state set once, and the projection set on every resize.
#include "window.h"

#include <GL/glut.h>

// The depth test, passing equal depths so that the filled surface covers the
// wireframe beneath it.
void initRendering()
{
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
}

// The whole window, a 45-degree vertical field of view, and a depth range from
// 0.05 to 100 units in front of the eye.
void handleResize(int width, int height)
{
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, static_cast<double>(width) / static_cast<double>(height), 0.05, 100.0);
    glMatrixMode(GL_MODELVIEW);
}
