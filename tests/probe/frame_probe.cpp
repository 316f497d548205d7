// Preloaded into a viewer under test: logs when each frame starts and when its
// buffer swap returns, and each viewport it sets (its resize handler's), so
// that tests and benchmarks can wait for frames and resizes and time them
// without changing the program. The log file comes from TOLVANE_FRAME_LOG;
// each line is "start NS", "swap NS HEAP" or "viewport WIDTH HEIGHT", NS on
// the monotonic clock, HEAP the bytes the allocator has handed out and not
// had back once the swap has returned.
#include <GL/glx.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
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

void logLine(const char *line, int length)
{
    if (logFd < 0) {
        const char *path = getenv("TOLVANE_FRAME_LOG");
        if (path == nullptr)
            return;
        logFd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (logFd < 0)
            return;
    }
    if (write(logFd, line, static_cast<size_t>(length)) != length)
        return;
}

// Blocks the allocator mapped on their own count as handed out too.
size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

void logStart()
{
    char line[64];
    const int length = snprintf(line, sizeof line, "start %lld\n", nowNs());
    logLine(line, length);
}

void logSwap()
{
    const long long ns = nowNs();
    char line[96];
    const int length = snprintf(line, sizeof line, "swap %lld %zu\n", ns, heapInUse());
    logLine(line, length);
}

// The first clear call after a swap starts a frame.
void markFrameStart()
{
    if (!inFrame) {
        inFrame = true;
        logStart();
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

void glViewport(GLint x, GLint y, GLsizei width, GLsizei height)
{
    static auto real = next<void (*)(GLint, GLint, GLsizei, GLsizei)>("glViewport");
    real(x, y, width, height);
    char line[64];
    const int length = snprintf(line, sizeof line, "viewport %d %d\n",
                                static_cast<int>(width), static_cast<int>(height));
    logLine(line, length);
}

void glXSwapBuffers(Display *display, GLXDrawable drawable)
{
    static auto real = next<void (*)(Display *, GLXDrawable)>("glXSwapBuffers");
    real(display, drawable);
    inFrame = false;
    logSwap();
}
}
