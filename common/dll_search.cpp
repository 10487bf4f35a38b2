#include "dll_search.h"

#include <windows.h>

void keep_current_directory_out_of_dll_search()
{
    // Looked up at run time: systems older than these functions still run,
    // searching as they always did.
    const HMODULE kernel = GetModuleHandleA("kernel32.dll");
    using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);
    const auto set_default_directories = reinterpret_cast<SetDefaultDllDirectoriesFunction>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
    if (set_default_directories != nullptr
        && set_default_directories(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS))
        return;
    using SetDllDirectoryFunction = BOOL(WINAPI*)(LPCSTR);
    const auto set_dll_directory = reinterpret_cast<SetDllDirectoryFunction>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "SetDllDirectoryA")));
    if (set_dll_directory != nullptr)
        set_dll_directory("");
}
