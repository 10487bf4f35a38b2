#pragma once

// How the stand-ins tell the tests what happened to them: each appends one
// line to the file that an environment variable names, if it is set.
#include <windows.h>

#include <cstdio>

inline void append_to_sample_log(const char* variable, const char* line, int length)
{
    char log_path[MAX_PATH];
    const DWORD log_length = GetEnvironmentVariableA(variable, log_path, MAX_PATH);
    if (log_length == 0 || log_length >= MAX_PATH || length <= 0)
        return;
    const HANDLE log = CreateFileA(log_path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(log, line, static_cast<DWORD>(length), &written, nullptr);
    CloseHandle(log);
}

// A sample library records, when it is loaded, its file and the error mode
// it is loaded under: "path<TAB>mode".
inline void record_library_load(HINSTANCE library)
{
    using GetErrorModeFunction = UINT(WINAPI*)();
    const auto get_error_mode = reinterpret_cast<GetErrorModeFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetErrorMode")));
    char path[MAX_PATH] = {};
    GetModuleFileNameA(library, path, MAX_PATH);
    char line[MAX_PATH + 32];
    const int length = std::snprintf(line, sizeof line, "%s\t%u\r\n", path,
                                     get_error_mode != nullptr ? get_error_mode() : ~0u);
    if (length < static_cast<int>(sizeof line))
        append_to_sample_log("SAMPLE_LIBRARY_LOG", line, length);
}
