#pragma once

#include <windows.h>

#include <string>

// How a call of a system function fails when a test makes it fail: the
// result its documentation gives for a failure and a last error that a
// player's system really gives, or why it cannot fail.
struct CallFailure {
    const char* function;
    ULONG_PTR result;
    DWORD last_error;
    // On x86, what the stdcall function takes off the stack (0 for msvcrt's
    // cdecl functions).
    int stack_arguments;
    // It works on a named file: a failure may be reported naming that file.
    bool file_call;
    // Empty for a function that can fail; otherwise why it cannot.
    const char* cannot_fail;
};

// The table's row for a function; null when the table does not list it.
const CallFailure* call_failure(const std::string& function);
