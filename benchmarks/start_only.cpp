// The launcher's first baseline: it starts the game exactly as Velmora.exe
// does and nothing else, so it costs what starting any program that starts
// the game costs.
#include "command_tail.h"

#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    const char* tail = command_tail(GetCommandLineA());
    WinExec(*tail != '\0' ? tail : "VLM.EXE", SW_SHOWNORMAL);
    return 0;
}
