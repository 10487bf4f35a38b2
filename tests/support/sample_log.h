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

// The program a start's command line names, quoted or not, as the system
// finds it: a relative name from the start's current directory. Shells
// differ in how they name a program they start: as given, or in full.
std::string program_named(const ProgramStart& start);
// What the command line holds after the program's name, without the spaces
// around it.
std::string arguments_of(const ProgramStart& start);
// Whether two paths name the same file, as the file system compares names:
// without regard to case.
bool same_path(const std::string& a, const std::string& b);

// The starts recorded in a sample program log; none when there is no log.
Starts read_starts(const std::string& log_path);

// One load of a sample library, as it recorded it.
struct LibraryLoad {
    std::string library;
    UINT error_mode = 0;
};

// The loads recorded in a sample library log; none when there is no log.
std::vector<LibraryLoad> read_library_loads(const std::string& log_path);
