// Starts a program that sits beside it without a console window: the
// Start-menu entries run it, so that a person sees the picture alone. The
// programs stay console programs; started from a command prompt they write
// nothing there, and started from Explorer they open a console as before.
#include <windows.h>

#include <cwchar>

// Only a bare file name: an entry starts what was installed beside the
// launcher, never a path of its own or something found on the search path.
static bool isBareName(const wchar_t *name)
{
    return *name && !wcspbrk(name, L"\\/:\"") && wcscmp(name, L".") && wcscmp(name, L"..");
}

static int refuse(const wchar_t *why)
{
    MessageBoxW(nullptr, why, PRODUCT_NAME, MB_OK | MB_ICONERROR);
    return 2;
}

// The full path of the program named, in the launcher's own folder.
static bool besideLauncher(const wchar_t *program, wchar_t (&path)[MAX_PATH])
{
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    wchar_t *folderEnd = wcsrchr(path, L'\\');
    if (length == 0 || length == MAX_PATH || !folderEnd)
        return false;
    size_t room = static_cast<size_t>(MAX_PATH - (folderEnd + 1 - path));
    return wcsncpy_s(folderEnd + 1, room, program, _TRUNCATE) == 0;
}

// Runs the program with no console window and gives back its exit status.
static int runWithoutConsole(wchar_t (&path)[MAX_PATH])
{
    wchar_t commandLine[MAX_PATH + 2];
    swprintf(commandLine, MAX_PATH + 2, L"\"%ls\"", path);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(path, commandLine, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &startup, &process))
        return refuse(L"The program could not be started.");
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(status);
}

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR program, int)
{
    wchar_t path[MAX_PATH];
    if (!isBareName(program) || !besideLauncher(program, path))
        return refuse(L"This starts a program of its folder for the Start menu. Start the "
                      L"programs from the Start menu, or from the folder itself.");
    return runWithoutConsole(path);
}
