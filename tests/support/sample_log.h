#pragma once

#include <windows.h>

#include <string>
#include <vector>

// One start of the sample program, as it recorded it.
struct ProgramStart {
    std::string program;
    std::string command_line;
    std::string directory;
    int show = -1;
    // GetVersionExA's platform id.
    DWORD platform = 0;
};

// The starts recorded in a sample program log; none when there is no log.
std::vector<ProgramStart> read_starts(const std::string& log_path);

// One load of a sample library, as it recorded it.
struct LibraryLoad {
    std::string library;
    UINT error_mode = 0;
};

// The loads recorded in a sample library log; none when there is no log.
std::vector<LibraryLoad> read_library_loads(const std::string& log_path);
