// A stand-in for the programs the launcher and the settings tool start (the
// game, the DirectX setup, the launcher itself, a planted program): it
// appends one line saying how and where it was started to the file named by
// SAMPLE_PROGRAM_LOG: program path, command line, current directory, show
// code, the platform the system says it is (1 for Windows 95, 98 and Me, 2
// for NT), what it found of VIDEO.DAT in its current directory when it
// started and the error mode it was started with, tab-separated. When it
// cannot, it ends with a code of its own that says why (unrecorded_start_code).
#include "sample_log_line.h"

#include <windows.h>

#include <cstdio>

namespace {
// VIDEO.DAT is 17 bytes; a longer file is recorded as far as this goes.
constexpr DWORD settings_bytes_recorded = 64;

// VIDEO.DAT of the current directory as the game would read it at its start:
// its bytes in hex, "none", or why it could not be read.
void record_settings(char (&text)[2 * settings_bytes_recorded + 32])
{
    const HANDLE file = CreateFileA("VIDEO.DAT", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND)
            std::snprintf(text, sizeof text, "none");
        else
            std::snprintf(text, sizeof text, "unreadable, error %lu", error);
        return;
    }
    unsigned char bytes[settings_bytes_recorded] = {};
    DWORD got = 0;
    const BOOL read = ReadFile(file, bytes, sizeof bytes, &got, nullptr);
    CloseHandle(file);
    if (!read) {
        std::snprintf(text, sizeof text, "unreadable, error %lu", GetLastError());
        return;
    }
    text[0] = '\0';
    for (DWORD i = 0; i < got; ++i)
        std::snprintf(text + 2 * i, sizeof text - 2 * i, "%02x", bytes[i]);
}
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    // Read the way every Windows allows: GetErrorMode came with Vista.
    const UINT error_mode = SetErrorMode(0);
    SetErrorMode(error_mode);
    char settings[2 * settings_bytes_recorded + 32];
    record_settings(settings);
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

    char line[4 * MAX_PATH + sizeof settings + 64];
    const int length = std::snprintf(line, sizeof line, "%s\t%s\t%s\t%d\t%lu\t%s\t%u\r\n", program,
                                     GetCommandLineA(), directory, show, version.dwPlatformId, settings, error_mode);
    if (length < 0 || length >= static_cast<int>(sizeof line))
        return unrecorded_start_code | ERROR_BUFFER_OVERFLOW;
    // A start the tests cannot see must not pass for one that never came.
    if (!append_to_sample_log("SAMPLE_PROGRAM_LOG", line, length))
        return unrecorded_start_code | (GetLastError() & unrecorded_start_error_mask);
    return 0;
}
