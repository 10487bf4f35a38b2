#include "windows98_rules.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace {
// Kernel functions that Windows 98 and Me lack: GetProcAddress finds none.
// Sources: each function's page in the MSDN Library, "Requirements".
constexpr const char* functions_after_windows98[] = {
    // "Minimum supported client: Windows XP with SP1"
    "SetDllDirectoryA",
    // "Windows 7, Windows Server 2008 R2 ... with KB2533623"
    "SetDefaultDllDirectories",
    "AddDllDirectory",
    // "Minimum supported client: Windows Vista"
    "GetErrorMode",
};

template <std::size_t Count>
bool names_one_of(const std::string& name, const char* const (&names)[Count])
{
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// One rule: the calls of a function that those systems refuse, and how
// they fail them: the result, the last error, and on x86 how many argument
// bytes the stdcall function takes off the stack (in arguments).
struct Rule {
    const char* function;
    int argument_count;
    const char* refused;
    bool (*breaks)(const StoppedCall&);
    ULONG_PTR result;
    DWORD last_error;
};

const Rule rules[] = {
    // The MSDN Library (Platform SDK), CreateFile, dwShareMode:
    // "FILE_SHARE_DELETE ... Windows Me/98/95: This flag is not supported."
    // Those systems refuse the whole call: ERROR_INVALID_PARAMETER.
    {"CreateFileA", 7, "a share mode with FILE_SHARE_DELETE",
     [](const StoppedCall& call) {
         constexpr int share_mode = 2;
         return (call.argument(share_mode) & FILE_SHARE_DELETE) != 0;
     },
     reinterpret_cast<ULONG_PTR>(INVALID_HANDLE_VALUE), ERROR_INVALID_PARAMETER},
    // The MSDN Library (Platform SDK), OSVERSIONINFOEX, "Requirements":
    // "Windows 95/98/Me: Unsupported", and GetVersionEx: the function fails
    // for a dwOSVersionInfoSize it does not know. It names no error: this is
    // the one Windows NT gives for a size it does not know.
    {"GetVersionExA", 1, "an OSVERSIONINFOEXA",
     [](const StoppedCall& call) { return call.pointed_value(0) == sizeof(OSVERSIONINFOEXA); }, FALSE,
     ERROR_INSUFFICIENT_BUFFER},
    {"GetProcAddress", 2, "the address of a function that came after Windows 98",
     [](const StoppedCall& call) {
         // A value this small is an ordinal, not a name.
         return call.argument(1) > 0xFFFF && names_one_of(call.text_argument(1), functions_after_windows98);
     },
     0, ERROR_PROC_NOT_FOUND},
    // Functions of Windows NT that those systems export as stubs that fail.
    // The MSDN Library (Platform SDK), "Requirements" of MoveFileEx and of
    // CopyFileEx: "Windows 95/98/Me: Unsupported."
    {"MoveFileExA", 3, "a function of Windows NT", [](const StoppedCall&) { return true; }, FALSE,
     ERROR_CALL_NOT_IMPLEMENTED},
    {"CopyFileExA", 6, "a function of Windows NT", [](const StoppedCall&) { return true; }, FALSE,
     ERROR_CALL_NOT_IMPLEMENTED},
};
}

CallRules windows98_rules()
{
    CallRules held;
    for (const Rule& rule : rules)
        held.functions.push_back(rule.function);
    held.apply = [](const std::string& program, const TracedCall& call, StoppedCall& stopped) {
        for (const Rule& rule : rules) {
            if (call.function != rule.function || !rule.breaks(stopped))
                continue;
            std::fprintf(stderr, "Windows 98 refuses %s's call of %s: %s (error %lu).\n", program.c_str(),
                         rule.function, rule.refused, rule.last_error);
            stopped.return_now(rule.result, rule.last_error, rule.argument_count);
            return;
        }
    };
    return held;
}
