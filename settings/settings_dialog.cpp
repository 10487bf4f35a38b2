#include "settings_dialog.h"

#include "bounded_format.h"
#include "install_info.h"
#include "program_instance.h"
#include "resources/resource.h"
#include "video_settings.h"

namespace {
constexpr char game_start_program[] = "Velmora.exe";
}

POINT centered_position(const RECT& window, const RECT& centre, const RECT& work_area)
{
    const LONG width = window.right - window.left;
    const LONG height = window.bottom - window.top;
    LONG x = (centre.left + centre.right) / 2 - width / 2;
    LONG y = (centre.top + centre.bottom) / 2 - height / 2;
    if (x < work_area.left)
        x = work_area.left;
    else if (x + width > work_area.right)
        x = work_area.right - width;
    if (y < work_area.top)
        y = work_area.top;
    else if (y + height > work_area.bottom)
        y = work_area.bottom - height;
    return {x, y};
}

INT_PTR SettingsDialog::run(HWND owner)
{
    return DialogBoxParamA(program_instance, MAKEINTRESOURCEA(IDD_SETTINGS), owner, procedure,
                           reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK SettingsDialog::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_INITDIALOG) {
        auto* dialog = reinterpret_cast<SettingsDialog*>(lparam);
        // A dialog that could not keep its object would answer no button,
        // not even "Cancel": it closes at once instead.
        SetLastError(NO_ERROR);
        if (SetWindowLongPtrA(window, DWLP_USER, lparam) == 0 && GetLastError() != NO_ERROR) {
            EndDialog(window, IDC_CANCEL);
            return FALSE;
        }
        dialog->window = window;
        dialog->center_dialog();
        const HICON icon = LoadIconA(program_instance, MAKEINTRESOURCEA(IDI_QUENSEL));
        SendMessageA(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
        return dialog->init_display_lists();
    }
    auto* dialog = reinterpret_cast<SettingsDialog*>(GetWindowLongPtrA(window, DWLP_USER));
    if (dialog == nullptr)
        return FALSE;
    if (message == WM_NCDESTROY)
        dialog->window = nullptr;
    LRESULT result = 0;
    if (message != WM_COMMAND || !dialog->handle_command(LOWORD(wparam), HIWORD(wparam), result))
        return FALSE;
    SetWindowLongPtrA(window, DWLP_MSGRESULT, result);
    return TRUE;
}

bool SettingsDialog::handle_command(WORD id, WORD notification, LRESULT& result)
{
    result = 0;
    switch (id) {
    case IDC_LAUNCH_GAME:
        launch_game(id);
        result = 1;
        return true;
    case IDC_CANCEL:
        EndDialog(window, IDC_CANCEL);
        return true;
    case IDC_DEFAULT:
        select_defaults();
        return true;
    case IDC_DISPLAY_MODES:
    case IDC_HARDWARE_PERFORMANCE:
        // The choice is read only when the game is launched.
        return notification == CBN_SELCHANGE;
    default:
        return false;
    }
}

void SettingsDialog::center_dialog()
{
    // Rectangles a failed call never set would put the dialog anywhere:
    // without them it stays where the system put it, at the screen's corner.
    RECT dialog;
    RECT work_area;
    if (!GetWindowRect(window, &dialog) || !SystemParametersInfoA(SPI_GETWORKAREA, 0, &work_area, 0))
        return;
    HWND owner = GetWindow(window, GW_OWNER);
    if (owner != nullptr) {
        const LONG style = GetWindowLongA(owner, GWL_STYLE);
        if (!(style & WS_VISIBLE) || (style & WS_MINIMIZE))
            owner = nullptr;
    }
    RECT centre = work_area;
    if (owner != nullptr && !GetWindowRect(owner, &centre))
        centre = work_area;
    const POINT position = centered_position(dialog, centre, work_area);
    SetWindowPos(window, nullptr, position.x, position.y, -1, -1,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool SettingsDialog::selected_hardware_performance(HWND list, bool& enabled) const
{
    const LRESULT position = SendMessageA(list, CB_GETCURSEL, 0, 0);
    if (position == CB_ERR)
        return false;
    // An entry whose value cannot be read tells nothing of the choice.
    const LRESULT value = SendMessageA(list, CB_GETITEMDATA, static_cast<WPARAM>(position), 0);
    if (value == CB_ERR)
        return false;
    enabled = value != 0;
    return true;
}

bool SettingsDialog::take_choice()
{
    const HWND modes = GetDlgItem(window, IDC_DISPLAY_MODES);
    const HWND performance = GetDlgItem(window, IDC_HARDWARE_PERFORMANCE);
    if (modes == nullptr || performance == nullptr)
        return false;
    // A list with nothing chosen keeps what VIDEO.DAT held; only without
    // a usable file do the defaults apply, at refresh rate 0 and with
    // hardware performance on.
    D3DDISPLAYMODE mode{};
    if (selected_display_mode(modes, mode)) {
        video_settings.width = mode.Width;
        video_settings.height = mode.Height;
        video_settings.refresh_rate = mode.RefreshRate;
    } else if (!settings_loaded) {
        video_settings.width = default_mode_width;
        video_settings.height = default_mode_height;
        video_settings.refresh_rate = 0;
    }
    video_settings.bits_per_pixel = 32;
    bool enabled = true;
    if (selected_hardware_performance(performance, enabled) || !settings_loaded)
        video_settings.hardware_performance = enabled ? 1 : 0;
    return true;
}

void SettingsDialog::launch_game(int control_id)
{
    InstallInfo install = read_install_info();
    // A read that fails now, with the directory read at the start, would
    // start the launcher from the player's folder while VIDEO.DAT went to
    // the installation: the launcher would then put its library there.
    if (!install.path_found)
        install = installation_at_start;
    const bool choice_taken = take_choice();
    // Quoted, so a directory with blanks can never start another program.
    char command[sizeof install.path + sizeof game_start_program + 3];
    if (install.path_found) {
        // The launcher finds the game's files in its current directory.
        SetCurrentDirectoryA(install.path);
        format_text(command, sizeof command, "\"%s\\%s\"", install.path, game_start_program);
    } else {
        format_text(command, sizeof command, "\"%s\"", game_start_program);
    }
    if (choice_taken)
        video_settings.save();
    EndDialog(window, control_id);
    WinExec(command, SW_SHOWMAXIMIZED);
}
