// Holds Wine's virtual desktop for a whole run of the tests, the demo or the
// benchmarks. Wine closes its desktop a few seconds after the last program
// on it ends, and the next program that needs one starts it again, inside
// that program's job object when it has one: ending the job then takes the
// desktop with it. Started once, outside any job, this program keeps a hidden
// window on the desktop until the prefix's server is stopped.
#include "scoped_win.h"

#include <cstdio>

namespace {
// Whether the desktop's process was started before this one: a desktop that
// an earlier program left, rather than one this program opened.
bool desktop_is_older(bool& older)
{
    DWORD desktop_process = 0;
    GetWindowThreadProcessId(GetDesktopWindow(), &desktop_process);
    const ScopedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, desktop_process));
    FILETIME desktop_start, own_start, unused[3];
    if (!process || !GetProcessTimes(process.get(), &desktop_start, &unused[0], &unused[1], &unused[2])
        || !GetProcessTimes(GetCurrentProcess(), &own_start, &unused[0], &unused[1], &unused[2]))
        return false;
    older = CompareFileTime(&desktop_start, &own_start) < 0;
    return true;
}
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    // Not a message-only window: only a window on the desktop keeps it open.
    const ScopedWindow window(CreateWindowExA(0, "STATIC", "Velmora desktop holder", WS_OVERLAPPED, 0, 0,
                                              1, 1, nullptr, nullptr, nullptr, nullptr));
    if (!window) {
        // Said in the log that the hold prints when the holder ends early.
        std::fprintf(stderr, "desktop_holder: no window on the desktop: error %lu\n", GetLastError());
        return 1;
    }
    // The hold records the desktop this says: an earlier program's desktop
    // may still show, closing, beside the one this program opened.
    bool older = false;
    if (!desktop_is_older(older)) {
        std::fprintf(stderr, "desktop_holder: the desktop's process cannot be read: error %lu\n", GetLastError());
        return 1;
    }
    std::printf("holding an %s desktop\n", older ? "earlier" : "own");
    std::fflush(stdout);
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0)
        DispatchMessageA(&message);
    return 0;
}
