// The settings tool's baseline: what any Direct3D 9 settings dialog costs. It
// creates the Direct3D 9 object as Quensel.exe does, enumerates the display
// modes of the same formats (checking none of them), and shows a dialog of
// the same size and title with nothing in it. Cancel closes it.
#include "empty_dialog.h"

#include <windows.h>

#include <d3d9.h>

namespace {
// The SDK version Quensel.exe asks for.
constexpr UINT direct3d_sdk_version = 31;
constexpr D3DFORMAT mode_formats[] = {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_A2R10G10B10};

using Direct3DCreate9Function = IDirect3D9*(WINAPI*)(UINT);

IDirect3D9* create_direct3d()
{
    const HMODULE runtime = LoadLibraryA("d3d9.dll");
    const auto create = runtime != nullptr
                            ? reinterpret_cast<Direct3DCreate9Function>(
                                  reinterpret_cast<void*>(GetProcAddress(runtime, "Direct3DCreate9")))
                            : nullptr;
    return create != nullptr ? create(direct3d_sdk_version) : nullptr;
}

// How many modes were enumerated, so the work can't be left out.
UINT enumerate_modes(IDirect3D9* direct3d)
{
    UINT enumerated = 0;
    for (const D3DFORMAT format : mode_formats) {
        const UINT count = direct3d->GetAdapterModeCount(D3DADAPTER_DEFAULT, format);
        for (UINT index = 0; index < count; ++index) {
            D3DDISPLAYMODE mode;
            if (direct3d->EnumAdapterModes(D3DADAPTER_DEFAULT, format, index, &mode) == D3D_OK)
                ++enumerated;
        }
    }
    return enumerated;
}

INT_PTR CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM)
{
    if (message == WM_INITDIALOG)
        return TRUE;
    if (message == WM_COMMAND && LOWORD(wparam) == IDCANCEL) {
        EndDialog(window, IDCANCEL);
        return TRUE;
    }
    return FALSE;
}
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    IDirect3D9* direct3d = create_direct3d();
    if (direct3d == nullptr || enumerate_modes(direct3d) == 0)
        return 1;
    DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_EMPTY), nullptr, procedure, 0);
    direct3d->Release();
    return 0;
}
