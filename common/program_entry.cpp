// The programs' entry point, in place of MinGW's start-up code, which is built
// for processors newer than the ones the programs serve. msvcrt.dll sets
// itself up when it is loaded; what is left is the compiler's part: static
// constructors, whose destructors __main registers with atexit, so that exit
// runs them with every other exit handler, as after MinGW's start-up. Then
// WinMain gets what the C runtime gives it: the command tail and the show code
// the program was started with.
#include "command_tail.h"

#include <windows.h>

#include <cstdlib>

extern "C" void __main();

// MinGW's start-up code also brings atexit: msvcrt.dll's own is not offered
// to programs. Handlers go into msvcrt's table of the program, which exit
// runs; msvcrt calls them without using a result.
extern "C" int __cdecl atexit(void(__cdecl* handler)())
{
    return _onexit(reinterpret_cast<_onexit_t>(handler)) != nullptr ? 0 : -1;
}

extern "C" void WinMainCRTStartup()
{
    __main();
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    GetStartupInfoA(&startup);
    const int show = (startup.dwFlags & STARTF_USESHOWWINDOW) != 0 ? startup.wShowWindow : SW_SHOWDEFAULT;
    std::exit(WinMain(GetModuleHandleA(nullptr), nullptr, const_cast<LPSTR>(command_tail(GetCommandLineA())),
                      show));
}
