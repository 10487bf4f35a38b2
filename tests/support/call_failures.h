#pragma once

#include <windows.h>

#include <string>
#include <vector>

// What a lasting fault takes away: a drive or network share that went, a
// registry hive that cannot be read, a window system out of handles. Such a
// fault fails every later call of its kind too.
enum class CallKind { files, libraries, registry, windows, named_objects, programs, system, memory, none };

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
    CallKind kind;
    // Empty for a function that can fail; otherwise why it cannot.
    const char* cannot_fail;
};

// The table's row for a function; null when the table does not list it.
const CallFailure* call_failure(const std::string& function);

// The functions of a kind that can fail.
std::vector<std::string> functions_of_kind(CallKind kind);

// How the sweep's output names a kind.
const char* kind_name(CallKind kind);
