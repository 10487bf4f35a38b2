#include "direct3d_report.h"

#include "scoped_win.h"
#include "ui_texts.h"

namespace {
constexpr char setup_program[] = "DirectX9\\dxsetup.exe";
// The headers of this compiler lack Windows Vista's code for a program that
// needs administrator rights.
constexpr DWORD elevation_required = 740;

// The setup program asks for administrator rights in its manifest, which
// Windows Vista and later refuse to grant a created process: the shell asks
// the player for them instead. SHELL32 is loaded on this path only, and stays
// loaded: the shell may still be at work for the started program when the
// call returns, and the tool ends soon after.
void start_through_the_shell(const char* program)
{
    const HMODULE shell = LoadLibraryA("shell32.dll");
    if (shell == nullptr)
        return;
    using ShellExecuteFunction = HINSTANCE(WINAPI*)(HWND, LPCSTR, LPCSTR, LPCSTR, LPCSTR, INT);
    const auto shell_execute = reinterpret_cast<ShellExecuteFunction>(
        reinterpret_cast<void*>(GetProcAddress(shell, "ShellExecuteA")));
    if (shell_execute != nullptr)
        shell_execute(nullptr, "open", program, nullptr, nullptr, SW_SHOWNORMAL);
}

// Starts the setup program without waiting for it, when it is there.
void start_directx_setup()
{
    if (GetFileAttributesA(setup_program) == INVALID_FILE_ATTRIBUTES)
        return;
    char command_line[] = "DirectX9\\dxsetup.exe";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessA(setup_program, command_line, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &started)) {
        if (GetLastError() == elevation_required)
            start_through_the_shell(setup_program);
        return;
    }
    const ScopedHandle thread(started.hThread);
    const ScopedHandle process(started.hProcess);
}
}

void report_missing_direct3d(HWND owner)
{
    MessageBoxA(owner, ui_texts.directx_missing_text(), "", MB_OK);

    // Older systems only know the basic structure.
    OSVERSIONINFOEXA version{};
    version.dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXA);
    if (!GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&version))) {
        version.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
        if (!GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&version)))
            return;
    }
    if (version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS || version.dwPlatformId == VER_PLATFORM_WIN32_NT)
        start_directx_setup();
}
