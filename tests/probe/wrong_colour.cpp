// A fault planted for the tests: preloaded into a program, it draws the
// green band at 0.7 instead of 0.8, so that a check of the picture can be
// seen to fail.
#include <dlfcn.h>

extern "C" void glColor3f(float red, float green, float blue)
{
    using ColourFunction = void (*)(float, float, float);
    static auto real = reinterpret_cast<ColourFunction>(dlsym(RTLD_NEXT, "glColor3f"));
    real(red, green == 0.8f ? 0.7f : green, blue);
}
