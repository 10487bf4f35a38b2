#include "sample_log.h"

#include "test_files.h"

#include <algorithm>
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

// Where the program's name ends on a command line: after its closing quote,
// or at the first space of an unquoted one.
std::size_t end_of_program_name(const std::string& command_line)
{
    if (!command_line.empty() && command_line[0] == '"') {
        const std::size_t quote = command_line.find('"', 1);
        return quote == std::string::npos ? command_line.size() : quote + 1;
    }
    return std::min(command_line.find_first_of(" \t"), command_line.size());
}

std::string full_path(const std::string& path)
{
    char full[MAX_PATH];
    const DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
    return length > 0 && length < MAX_PATH ? std::string(full, length) : path;
}
}

std::string program_named(const ProgramStart& start)
{
    std::string name = start.command_line.substr(0, end_of_program_name(start.command_line));
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
        name = name.substr(1, name.size() - 2);
    const bool absolute = name.size() >= 2 && (name[1] == ':' || (name[0] == '\\' && name[1] == '\\'));
    return full_path(absolute ? name : start.directory + "\\" + name);
}

std::string arguments_of(const ProgramStart& start)
{
    const std::string tail = start.command_line.substr(end_of_program_name(start.command_line));
    const std::size_t first = tail.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return tail.substr(first, tail.find_last_not_of(" \t") - first + 1);
}

bool same_path(const std::string& a, const std::string& b)
{
    return lstrcmpiA(full_path(a).c_str(), full_path(b).c_str()) == 0;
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
