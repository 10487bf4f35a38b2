#include "direct3d_report.h"

#include "scoped_win.h"
#include "ui_texts.h"

namespace {
constexpr char setup_program[] = "DirectX9\\dxsetup.exe";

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
                        &startup, &started))
        return;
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
