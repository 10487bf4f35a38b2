// A stand-in for the programs the launcher and the settings tool start (the
// game, the DirectX setup, a planted program): it appends one line saying how
// and where it was started to the file named by SAMPLE_PROGRAM_LOG:
// program path, command line, current directory, show code and the platform
// the system says it is (1 for Windows 95, 98 and Me, 2 for NT), tab-separated.
#include "sample_log_line.h"

#include <windows.h>

#include <cstdio>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    char program[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, program, MAX_PATH);
    char directory[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, directory);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    GetStartupInfoA(&startup);
    const int show = (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : -1;
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
    GetVersionExA(&version);

    char line[4 * MAX_PATH + 64];
    const int length = std::snprintf(line, sizeof line, "%s\t%s\t%s\t%d\t%lu\r\n", program,
                                     GetCommandLineA(), directory, show, version.dwPlatformId);
    if (length < 0 || length >= static_cast<int>(sizeof line))
        return 1;
    append_to_sample_log("SAMPLE_PROGRAM_LOG", line, length);
    return 0;
}
