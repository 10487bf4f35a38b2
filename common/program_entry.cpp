// The programs' entry point, in place of MinGW's start-up code, which is built
// for processors newer than the ones the programs serve. msvcrt.dll sets
// itself up when it is loaded; what is left is the compiler's part: static
// constructors, whose destructors __main registers with atexit, so that exit
// runs them with every other exit handler, as after MinGW's start-up.
#include "program_entry.h"

#include <cstdlib>

extern "C" void __main();

extern "C" void WinMainCRTStartup()
{
    __main();
    std::exit(run_program(GetModuleHandleA(nullptr)));
}
