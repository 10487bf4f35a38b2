// Runs one reporting path of the shared runtime in a process of its own, so
// the tests can answer its box and see how the process ends:
//   report_probe fatal MARKER_DIRECTORY   fatal_error after setting up exit work
//   report_probe open NAME                opening a file that is not there
//   report_probe long-name                opening a name of 261 characters
#include "binary_file.h"
#include "error_report.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
std::string marker_directory;

void leave_marker(const char* name)
{
    const std::string path = marker_directory + "\\" + name;
    if (FILE* marker = std::fopen(path.c_str(), "w"))
        std::fclose(marker);
}

void at_exit_work()
{
    leave_marker("atexit");
}

// Its destructor runs only when the runtime's exit processing does.
struct StaticObject {
    ~StaticObject()
    {
        if (!marker_directory.empty())
            leave_marker("destructor");
    }
} static_object;
}

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "fatal" && argc > 2) {
        marker_directory = argv[2];
        std::atexit(at_exit_work);
        fatal_error("Probe %d: %s", 42, "failed");
    }
    BinaryFile file;
    if (mode == "open" && argc > 2)
        file.open_for_reading(argv[2]);
    if (mode == "long-name")
        file.open_for_reading(std::string(261, 'n').c_str());
    return 3;
}
