// Quensel.exe: the graphics settings tool. It checks that Direct3D 9 and the
// game are installed, then lets the player pick the display mode and start
// the game.
#include "direct3d_report.h"
#include "direct3d_runtime.h"
#include "dll_search.h"
#include "install_info.h"
#include "program_instance.h"
#include "settings_dialog.h"
#include "ui_texts.h"

#include <windows.h>

#include <cstring>

HINSTANCE program_instance = nullptr;

namespace {
constexpr char supported_version[] = "1.00";

bool game_installed(const InstallInfo& install)
{
    return install.version_found && std::strcmp(install.version, supported_version) == 0;
}
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    program_instance = instance;
    keep_current_directory_out_of_dll_search();
    if (find_direct3d_create() == nullptr) {
        report_missing_direct3d(nullptr);
        return 0;
    }
    const InstallInfo install = read_install_info();
    if (!game_installed(install)) {
        MessageBoxA(nullptr, ui_texts.game_missing_text(), "", MB_OK);
        return 0;
    }
    SettingsDialog dialog;
    dialog.installation_at_start = install;
    dialog.run(GetActiveWindow());
    return 0;
}
