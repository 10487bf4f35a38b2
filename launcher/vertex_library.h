#pragma once

#include <cstddef>

// The named mutex through which launchers started together take turns with
// the library: Windows 98 takes no backslash in the name.
constexpr char library_turn_name[] = "Velmora vertex library";

// Makes "RVX_87.DLL" a copy of the first vertex library build that accepts
// this processor, one launcher at a time. 0 when it now is, 1 when no build
// accepts or it could not be installed.
int select_vertex_library();

// Where the replaced library's old copy lives: the active path with its file
// name, the last "RVX_87.DLL" in any letter case, turned into "RVX_OLD.DLL".
// The other bytes are kept as they are, so double-byte directory names survive.
void old_copy_path(const char* active_path, char* out, std::size_t capacity);
