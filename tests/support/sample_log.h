#pragma once

#include <windows.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

// One start of the sample program, as it recorded it. Tests compare whole
// records, so that each field is checked at every start.
struct ProgramStart {
    std::string program;
    std::string command_line;
    std::string directory;
    // The show code it was given; -1 when it was given none.
    int show = -1;
    // GetVersionExA's platform id.
    DWORD platform = 0;
    // What VIDEO.DAT in its current directory held when it started (settings_seen).
    std::string settings;
    // The error mode it started with, which Windows hands on from the
    // program that started it.
    UINT error_mode = 0;
};
using Starts = std::vector<ProgramStart>;

bool operator==(const ProgramStart& a, const ProgramStart& b);
// Every field by name, in the messages of failed comparisons.
void PrintTo(const ProgramStart& start, std::ostream* out);

// How the sample program records VIDEO.DAT's bytes, or that there is none.
std::string settings_seen(const std::optional<std::string>& bytes);

// The starts recorded in a sample program log; none when there is no log.
Starts read_starts(const std::string& log_path);

// One load of a sample library, as it recorded it.
struct LibraryLoad {
    std::string library;
    UINT error_mode = 0;
};

// The loads recorded in a sample library log; none when there is no log.
std::vector<LibraryLoad> read_library_loads(const std::string& log_path);
