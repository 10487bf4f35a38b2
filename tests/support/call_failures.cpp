#include "call_failures.h"

#include <shellapi.h>

namespace {
// The cast wraps -1 to a value with every bit set, at 32 and at 64 bits alike. CreateFileA and
// FindFirstFileA return it as INVALID_HANDLE_VALUE, and DialogBoxParamA returns -1 when it could
// not make the dialog. Zero would not do in these rows, because code that tests for -1 would take
// it for a success.
constexpr ULONG_PTR failed_handle = static_cast<ULONG_PTR>(-1);
// Shared by rows of functions without a result, such as free. plan_sweep looks only at whether the
// text is empty, so the wording may change, but an empty text would put these functions among
// those to be failed.
constexpr char no_result[] = "it returns nothing";

// Every system function the programs call, as the sweep fails it.
constexpr CallFailure failures[] = {
    // Files: a sharing violation or a denied access, a full disk for
    // writes, a damaged disk for reads.
    {"CreateFileA", failed_handle, ERROR_SHARING_VIOLATION, 7, true, CallKind::files, ""},
    {"ReadFile", FALSE, ERROR_CRC, 5, true, CallKind::files, ""},
    {"WriteFile", FALSE, ERROR_DISK_FULL, 5, true, CallKind::files, ""},
    {"CopyFileA", FALSE, ERROR_DISK_FULL, 3, true, CallKind::files, ""},
    {"MoveFileA", FALSE, ERROR_SHARING_VIOLATION, 2, true, CallKind::files, ""},
    {"DeleteFileA", FALSE, ERROR_ACCESS_DENIED, 1, true, CallKind::files, ""},
    {"GetFileAttributesA", INVALID_FILE_ATTRIBUTES, ERROR_ACCESS_DENIED, 1, true, CallKind::files, ""},
    {"SetFileAttributesA", FALSE, ERROR_ACCESS_DENIED, 2, true, CallKind::files, ""},
    {"FindFirstFileA", failed_handle, ERROR_ACCESS_DENIED, 2, true, CallKind::files, ""},
    {"GetFileSize", INVALID_FILE_SIZE, ERROR_ACCESS_DENIED, 2, true, CallKind::files, ""},
    {"SetFilePointer", INVALID_SET_FILE_POINTER, ERROR_ACCESS_DENIED, 4, true, CallKind::files, ""},
    {"SetCurrentDirectoryA", FALSE, ERROR_ACCESS_DENIED, 1, true, CallKind::files, ""},
    {"FindClose", FALSE, ERROR_INVALID_HANDLE, 1, false, CallKind::files, ""},
    {"CloseHandle", FALSE, ERROR_INVALID_HANDLE, 1, false, CallKind::files, ""},
    // Libraries: no memory left to map one, or its start-up failed.
    {"LoadLibraryA", 0, ERROR_NOT_ENOUGH_MEMORY, 1, false, CallKind::libraries, ""},
    {"FreeLibrary", FALSE, ERROR_INVALID_HANDLE, 1, false, CallKind::libraries, ""},
    {"GetProcAddress", 0, ERROR_PROC_NOT_FOUND, 2, false, CallKind::libraries, ""},
    {"GetModuleHandleA", 0, ERROR_MOD_NOT_FOUND, 1, false, CallKind::libraries, ""},
    {"GetModuleFileNameA", 0, ERROR_NOT_ENOUGH_MEMORY, 3, false, CallKind::libraries, ""},
    {"SetDefaultDllDirectories", FALSE, ERROR_INVALID_PARAMETER, 1, false, CallKind::libraries, ""},
    {"SetDllDirectoryA", FALSE, ERROR_INVALID_PARAMETER, 1, false, CallKind::libraries, ""},
    {"Direct3DCreate9", 0, NO_ERROR, 1, false, CallKind::libraries, ""},
    // Named objects: one of that name that another user made, and may not
    // be opened; a wait on a handle that went bad; a mutex not held.
    {"CreateMutexA", 0, ERROR_ACCESS_DENIED, 3, false, CallKind::named_objects, ""},
    {"WaitForSingleObject", WAIT_FAILED, ERROR_INVALID_HANDLE, 2, false, CallKind::named_objects, ""},
    {"ReleaseMutex", FALSE, ERROR_NOT_OWNER, 1, false, CallKind::named_objects, ""},
    // Other programs.
    {"WinExec", 0, ERROR_NOT_ENOUGH_MEMORY, 2, false, CallKind::programs, ""},
    {"CreateProcessA", FALSE, ERROR_ACCESS_DENIED, 10, false, CallKind::programs, ""},
    {"ShellExecuteA", SE_ERR_ACCESSDENIED, ERROR_ACCESS_DENIED, 6, false, CallKind::programs, ""},
    {"GetVersionExA", FALSE, ERROR_INSUFFICIENT_BUFFER, 1, false, CallKind::system, ""},
    // The registry: the key or value may not be read.
    {"RegOpenKeyExA", ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED, 5, false, CallKind::registry, ""},
    {"RegQueryValueExA", ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED, 6, false, CallKind::registry, ""},
    {"RegCloseKey", ERROR_INVALID_HANDLE, ERROR_INVALID_HANDLE, 1, false, CallKind::registry, ""},
    // Windows, dialogs and resources.
    {"DialogBoxParamA", failed_handle, ERROR_NOT_ENOUGH_MEMORY, 5, false, CallKind::windows, ""},
    {"EndDialog", FALSE, ERROR_INVALID_WINDOW_HANDLE, 2, false, CallKind::windows, ""},
    {"GetActiveWindow", 0, NO_ERROR, 0, false, CallKind::windows, ""},
    {"GetDlgItem", 0, ERROR_CONTROL_ID_NOT_FOUND, 2, false, CallKind::windows, ""},
    {"GetWindow", 0, ERROR_INVALID_WINDOW_HANDLE, 2, false, CallKind::windows, ""},
    {"GetWindowLongA", 0, ERROR_INVALID_WINDOW_HANDLE, 2, false, CallKind::windows, ""},
    {"GetWindowLongPtrA", 0, ERROR_INVALID_WINDOW_HANDLE, 2, false, CallKind::windows, ""},
    {"SetWindowLongA", 0, ERROR_INVALID_WINDOW_HANDLE, 3, false, CallKind::windows, ""},
    {"SetWindowLongPtrA", 0, ERROR_INVALID_WINDOW_HANDLE, 3, false, CallKind::windows, ""},
    {"GetWindowRect", FALSE, ERROR_INVALID_WINDOW_HANDLE, 2, false, CallKind::windows, ""},
    {"SetWindowPos", FALSE, ERROR_ACCESS_DENIED, 7, false, CallKind::windows, ""},
    {"SystemParametersInfoA", FALSE, ERROR_ACCESS_DENIED, 4, false, CallKind::windows, ""},
    {"LoadIconA", 0, ERROR_NOT_ENOUGH_MEMORY, 2, false, CallKind::windows, ""},
    {"LoadStringA", 0, ERROR_RESOURCE_NAME_NOT_FOUND, 4, false, CallKind::windows, ""},
    {"MessageBoxA", 0, ERROR_NOT_ENOUGH_MEMORY, 4, false, CallKind::windows, ""},
    // The C runtime: no block to be had, no room for another exit handler.
    {"malloc", 0, NO_ERROR, 0, false, CallKind::memory, ""},
    {"_onexit", 0, NO_ERROR, 0, false, CallKind::memory, ""},
    // What cannot fail.
    {"SendMessageA", 0, NO_ERROR, 4, false, CallKind::none,
     "it returns what the window's procedure answers; the programs send only to their own "
     "windows, and a control that is missing is GetDlgItem's failure"},
    {"ShowCursor", 0, NO_ERROR, 1, false, CallKind::none, "it returns the new display count, whatever it is"},
    {"GetCommandLineA", 0, NO_ERROR, 0, false, CallKind::none, "it returns the process's own command line"},
    {"GetStartupInfoA", 0, NO_ERROR, 1, false, CallKind::none, no_result},
    {"OutputDebugStringA", 0, NO_ERROR, 1, false, CallKind::none, no_result},
    {"GetLastError", 0, NO_ERROR, 0, false, CallKind::none, "it returns the thread's last error"},
    {"SetLastError", 0, NO_ERROR, 1, false, CallKind::none, no_result},
    {"SetErrorMode", 0, NO_ERROR, 1, false, CallKind::none, "it returns the previous mode"},
    {"exit", 0, NO_ERROR, 0, false, CallKind::none, "it does not return"},
    {"free", 0, NO_ERROR, 0, false, CallKind::none, no_result},
    {"memchr", 0, NO_ERROR, 0, false, CallKind::none, "it only reads memory it is given"},
    {"memcmp", 0, NO_ERROR, 0, false, CallKind::none, "it only reads memory it is given"},
    {"memcpy", 0, NO_ERROR, 0, false, CallKind::none, "it only copies memory it is given"},
    {"strchr", 0, NO_ERROR, 0, false, CallKind::none, "it only reads memory it is given"},
    {"strlen", 0, NO_ERROR, 0, false, CallKind::none, "it only reads memory it is given"},
    {"_vsnprintf", 0, NO_ERROR, 0, false, CallKind::none,
     "its one failure, a text longer than the buffer, follows from its arguments "
     "(the bounded formatter's own tests make it)"},
};
}

// The search is linear and case-sensitive, and wants the name as the import table spells it:
// "LoadLibraryA" is found, but "LoadLibraryW" or an import by ordinal, which the trace names like
// "#17", is not. The pointer stays valid until the program ends because the rows have static
// storage, so runs may keep it and nobody frees it.
const CallFailure* call_failure(const std::string& function)
{
    for (const CallFailure& failure : failures) {
        // A std::string compared with a C string is compared by its characters, so a name read out
        // of another process matches.
        if (function == failure.function)
            return &failure;
    }
    // Null lets plan_sweep keep a function that has no row apart from one that is listed but
    // cannot fail. A function the programs newly import is thus reported by name instead of being
    // passed over.
    return nullptr;
}

std::vector<std::string> functions_of_kind(CallKind kind)
{
    std::vector<std::string> functions;
    for (const CallFailure& failure : failures) {
        if (failure.kind == kind && *failure.cannot_fail == '\0')
            functions.push_back(failure.function);
    }
    return functions;
}

const char* kind_name(CallKind kind)
{
    switch (kind) {
    case CallKind::files:
        return "files";
    case CallKind::libraries:
        return "libraries";
    case CallKind::registry:
        return "registry";
    case CallKind::windows:
        return "windows";
    case CallKind::named_objects:
        return "named objects";
    case CallKind::programs:
        return "programs";
    case CallKind::system:
        return "system";
    case CallKind::memory:
        return "memory";
    case CallKind::none:
        break;
    }
    return "none";
}
