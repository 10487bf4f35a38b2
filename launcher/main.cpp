#include "command_tail.h"
#include "dll_search.h"
#include "program_entry.h"
#include "vertex_library.h"

#include <windows.h>

namespace {
constexpr char default_game_command[] = "VLM.EXE";
}

int run_program(HINSTANCE)
{
    keep_current_directory_out_of_dll_search();
    // The game starts whatever the outcome: with no accepting build it still
    // runs with the library it has.
    select_vertex_library();
    const char* tail = command_tail(GetCommandLineA());
    WinExec(*tail != '\0' ? tail : default_game_command, SW_SHOWNORMAL);
    return 0;
}
