#include "sample_log.h"

#include "test_files.h"

#include <cstdio>
#include <sstream>

namespace {
// The tab-separated fields of each line of a log the stand-ins wrote.
std::vector<std::vector<std::string>> read_log(const std::string& log_path, const char* writers)
{
    std::vector<std::vector<std::string>> lines;
    const std::optional<std::string> text = read_file(log_path);
    if (!text) {
        // Shown with a failure that expected an entry: the stand-in never ran.
        std::fprintf(stderr, "No log at %s: no %s ran.\n", log_path.c_str(), writers);
        return lines;
    }
    std::istringstream log(*text);
    std::string line;
    while (std::getline(log, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::istringstream fields(line);
        std::vector<std::string>& values = lines.emplace_back();
        for (std::string field; std::getline(fields, field, '\t');)
            values.push_back(field);
    }
    return lines;
}

std::string field(const std::vector<std::string>& fields, std::size_t index)
{
    return index < fields.size() ? fields[index] : std::string();
}
}

bool operator==(const ProgramStart& a, const ProgramStart& b)
{
    return a.program == b.program && a.command_line == b.command_line && a.directory == b.directory
           && a.show == b.show && a.platform == b.platform && a.settings == b.settings
           && a.error_mode == b.error_mode;
}

void PrintTo(const ProgramStart& start, std::ostream* out)
{
    *out << "\n  program " << start.program << "\n  command line [" << start.command_line
         << "]\n  directory " << start.directory << "\n  show code " << start.show << ", platform "
         << start.platform << "\n  VIDEO.DAT " << start.settings << "\n  error mode " << start.error_mode
         << "\n";
}

std::string settings_seen(const std::optional<std::string>& bytes)
{
    if (!bytes)
        return "none";
    std::string hex;
    for (const char byte : *bytes) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(byte));
        hex += digits;
    }
    return hex;
}

Starts read_starts(const std::string& log_path)
{
    Starts starts;
    for (const std::vector<std::string>& fields : read_log(log_path, "sample program")) {
        const std::string show = field(fields, 3);
        const std::string platform = field(fields, 4);
        const std::string mode = field(fields, 6);
        starts.push_back({field(fields, 0), field(fields, 1), field(fields, 2),
                          show.empty() ? -1 : std::stoi(show),
                          platform.empty() ? 0 : static_cast<DWORD>(std::stoul(platform)), field(fields, 5),
                          mode.empty() ? ~0u : static_cast<UINT>(std::stoul(mode))});
    }
    return starts;
}

std::vector<LibraryLoad> read_library_loads(const std::string& log_path)
{
    std::vector<LibraryLoad> loads;
    for (const std::vector<std::string>& fields : read_log(log_path, "sample library")) {
        const std::string mode = field(fields, 1);
        loads.push_back({field(fields, 0), static_cast<UINT>(mode.empty() ? ~0ul : std::stoul(mode))});
    }
    return loads;
}
