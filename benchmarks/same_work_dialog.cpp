// The settings tool's second baseline: the work any settings dialog with the
// tool's two lists must do, done by the tool's own code. It loads the
// Direct3D 9 runtime before the dialog, shows the tool's dialog (its template,
// controls and picture), creates the Direct3D object and fills both lists with
// the tool's enumeration and full-screen device checks, then selects the
// default mode. What it leaves out is the tool's own work: no registry, no
// VIDEO.DAT, no icon, no centring. Cancel closes it.
#include "direct3d_runtime.h"
#include "program_instance.h"
#include "resources/resource.h"
#include "settings_dialog.h"

#include <windows.h>

HINSTANCE program_instance = nullptr;

namespace {
INT_PTR CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_INITDIALOG) {
        auto* dialog = reinterpret_cast<SettingsDialog*>(lparam);
        dialog->window = window;
        if (!dialog->fill_lists()) {
            EndDialog(window, -1);
            return FALSE;
        }
        dialog->select_defaults();
        return TRUE;
    }
    if (message == WM_COMMAND && LOWORD(wparam) == IDC_CANCEL) {
        EndDialog(window, IDC_CANCEL);
        return TRUE;
    }
    return FALSE;
}
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    program_instance = instance;
    if (find_direct3d_create() == nullptr)
        return 1;
    SettingsDialog dialog;
    const INT_PTR ended = DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_SETTINGS), nullptr, procedure,
                                          reinterpret_cast<LPARAM>(&dialog));
    return ended == IDC_CANCEL ? 0 : 1;
}
