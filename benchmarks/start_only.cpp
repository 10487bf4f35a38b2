// The launcher's first baseline: it starts the game exactly as Velmora.exe
// does and nothing else, so it costs what starting any program that starts
// the game costs.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR command_tail, int)
{
    WinExec(*command_tail != '\0' ? command_tail : "VLM.EXE", SW_SHOWNORMAL);
    return 0;
}
