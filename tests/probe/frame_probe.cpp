// Preloaded into a viewer under test: logs when each frame starts and when its
// buffer swap returns, so that tests and benchmarks can wait for frames and
// time them without changing the program. The log file comes from
// TOLVANE_FRAME_LOG; each line is "start NS" or "swap NS", NS on the
// monotonic clock.
#include <GL/glx.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

namespace {

int logFd = -1;
bool inFrame = false;

long long nowNs()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

void logEvent(const char *what)
{
    if (logFd < 0) {
        const char *path = getenv("TOLVANE_FRAME_LOG");
        if (path == nullptr)
            return;
        logFd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (logFd < 0)
            return;
    }
    char line[64];
    const int n = snprintf(line, sizeof line, "%s %lld\n", what, nowNs());
    if (write(logFd, line, static_cast<size_t>(n)) != n)
        return;
}

// The first clear call after a swap starts a frame.
void markFrameStart()
{
    if (!inFrame) {
        inFrame = true;
        logEvent("start");
    }
}

template <typename F> F next(const char *name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

void glClearColor(GLclampf r, GLclampf g, GLclampf b, GLclampf a)
{
    static auto real = next<void (*)(GLclampf, GLclampf, GLclampf, GLclampf)>("glClearColor");
    markFrameStart();
    real(r, g, b, a);
}

void glClear(GLbitfield mask)
{
    static auto real = next<void (*)(GLbitfield)>("glClear");
    markFrameStart();
    real(mask);
}

void glXSwapBuffers(Display *display, GLXDrawable drawable)
{
    static auto real = next<void (*)(Display *, GLXDrawable)>("glXSwapBuffers");
    real(display, drawable);
    inFrame = false;
    logEvent("swap");
}
}
