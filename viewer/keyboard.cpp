// Turns the surface in 15-degree steps; Escape ends the program.
#include "keyboard.h"

#include "view_state.h"

#include <GL/glut.h>
#include <cstdlib>

constexpr unsigned char ESCAPE = 27;
constexpr double ANGLE_STEP = 15.0;
constexpr double FULL_TURN = 360.0;

// Steps an angle up; only a result above a full turn wraps, so 360 stays 360.
static void turnUp(float &angle)
{
    angle = static_cast<float>(angle + ANGLE_STEP);
    if (angle > FULL_TURN)
        angle = static_cast<float>(angle - FULL_TURN);
}

// Steps an angle down; only a result below zero wraps, so 0 stays 0.
static void turnDown(float &angle)
{
    angle = static_cast<float>(angle - ANGLE_STEP);
    if (angle < 0.0)
        angle = static_cast<float>(angle + FULL_TURN);
}

// Applies the rule of one key to the view angles.
void applyViewKey(unsigned char key)
{
    switch (key) {
    case 'W': case 'w': turnDown(xRotation); break;
    case 'S': case 's': turnUp(xRotation); break;
    case 'Q': case 'q': turnUp(yRotation); break;
    case 'E': case 'e': turnDown(yRotation); break;
    default: break;
    }
}

// Every key but Escape redraws, even one that changes nothing.
void handleKeyboard(unsigned char key, int /*x*/, int /*y*/)
{
    if (key == ESCAPE)
        exit(0);
    applyViewKey(key);
    glutPostRedisplay();
}
