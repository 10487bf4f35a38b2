// Holds Wine's virtual desktop for a whole run of the tests, the demo or the
// benchmarks. Wine closes its desktop a few seconds after the last program
// on it ends, and the next program that needs one starts it again, inside
// that program's job object when it has one: ending the job then takes the
// desktop with it. Started once, outside any job, this program keeps a hidden
// window on the desktop until the prefix's server is stopped.
#include "scoped_win.h"

#include <cstdio>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    // Not a message-only window: only a window on the desktop keeps it open.
    const ScopedWindow window(CreateWindowExA(0, "STATIC", "Velmora desktop holder", WS_OVERLAPPED, 0, 0,
                                              1, 1, nullptr, nullptr, nullptr, nullptr));
    // Said in the log that the hold prints when the holder ends early.
    if (!window) {
        std::fprintf(stderr, "desktop_holder: no window on the desktop: error %lu\n", GetLastError());
        return 1;
    }
    // The X window of the desktop this window is on, which Wine's X11 driver
    // keeps on the desktop window: the hold records that desktop, not one
    // that another program's run left closing on the display.
    const HANDLE desktop = GetPropA(GetDesktopWindow(), "__wine_x11_whole_window");
    if (!desktop) {
        std::fprintf(stderr, "desktop_holder: the desktop has no X window\n");
        return 1;
    }
    std::printf("desktop_holder: on the desktop in X window 0x%lx\n",
                static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(desktop)));
    std::fflush(stdout);
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0)
        DispatchMessageA(&message);
    return 0;
}
