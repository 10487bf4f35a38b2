#pragma once

// How the stand-ins tell the tests what happened to them: each appends one
// line to the file that an environment variable names, if it is set.
#include <windows.h>

#include <cstdio>

// How the sample program ends when it could not record its start: this code
// with the system's error in its low bits, which the test that waited for it
// reports.
constexpr DWORD unrecorded_start_code = 0x5A5A0000;
constexpr DWORD unrecorded_start_error_mask = 0xFFFF;

inline bool unrecorded_start(DWORD exit_code)
{
    return (exit_code & ~unrecorded_start_error_mask) == unrecorded_start_code;
}

// Appends the line to the log, when one is asked for; false when that
// failed, the system's error then being the last error.
inline bool append_to_sample_log(const char* variable, const char* line, int length)
{
    char log_path[MAX_PATH];
    const DWORD log_length = GetEnvironmentVariableA(variable, log_path, MAX_PATH);
    if (log_length == 0)
        return true;
    if (log_length >= MAX_PATH || length <= 0) {
        SetLastError(ERROR_BUFFER_OVERFLOW);
        return false;
    }
    const HANDLE log = CreateFileA(log_path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool whole = WriteFile(log, line, static_cast<DWORD>(length), &written, nullptr)
                       && written == static_cast<DWORD>(length);
    const DWORD error = whole ? ERROR_SUCCESS : GetLastError() != ERROR_SUCCESS ? GetLastError() : ERROR_WRITE_FAULT;
    CloseHandle(log);
    SetLastError(error);
    return whole;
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
