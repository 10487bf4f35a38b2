#include "sample_log.h"

#include "test_files.h"

#include <cstdio>
#include <sstream>

std::vector<ProgramStart> read_starts(const std::string& log_path)
{
    std::vector<ProgramStart> starts;
    const std::optional<std::string> text = read_file(log_path);
    if (!text) {
        // Shown with a failure that expected a start: the program never ran.
        std::fprintf(stderr, "No sample program log at %s: no sample program ran.\n", log_path.c_str());
        return starts;
    }
    std::istringstream log(*text);
    std::string line;
    while (std::getline(log, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::istringstream fields(line);
        ProgramStart start;
        std::string show;
        std::string platform;
        std::getline(fields, start.program, '\t');
        std::getline(fields, start.command_line, '\t');
        std::getline(fields, start.directory, '\t');
        std::getline(fields, show, '\t');
        std::getline(fields, platform, '\t');
        start.show = show.empty() ? -1 : std::stoi(show);
        start.platform = platform.empty() ? 0 : static_cast<DWORD>(std::stoul(platform));
        starts.push_back(start);
    }
    return starts;
}
