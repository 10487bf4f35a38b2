#include "dll_search.h"
#include "vertex_library.h"

#include <windows.h>

namespace {
constexpr char default_game_command[] = "VLM.EXE";
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR command_tail, int)
{
    keep_current_directory_out_of_dll_search();
    // The game starts whatever the outcome: with no accepting build it still
    // runs with the library it has.
    select_vertex_library();
    WinExec(*command_tail != '\0' ? command_tail : default_game_command, SW_SHOWNORMAL);
    return 0;
}
