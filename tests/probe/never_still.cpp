// A fault planted for the tests: preloaded into a program, it asks for
// another frame after every frame it shows, as a program that never stops
// drawing would, so that a wait for the window to settle can be seen to end.
#include <GL/freeglut.h>
#include <dlfcn.h>

extern "C" void glutSwapBuffers()
{
    using SwapFunction = void (*)();
    static auto real = reinterpret_cast<SwapFunction>(dlsym(RTLD_NEXT, "glutSwapBuffers"));
    real();
    glutPostRedisplay();
}
