// A stand-in for the Direct3D 9 runtime of a player's machine: an adapter
// whose modes include the wide and small ones of laptops and netbooks, and
// which answers only for its hardware device, as a machine without the
// SDK's reference device does.
#include "fake_direct3d.h"

namespace {
FakeDirect3D adapter_with_many_resolutions()
{
    FakeDirect3D direct3d;
    direct3d.modes[D3DFMT_X8R8G8B8] = {
        {640, 480, 60, D3DFMT_X8R8G8B8},   {800, 480, 60, D3DFMT_X8R8G8B8},
        {800, 600, 60, D3DFMT_X8R8G8B8},   {1024, 576, 60, D3DFMT_X8R8G8B8},
        {1024, 600, 60, D3DFMT_X8R8G8B8},  {1024, 768, 60, D3DFMT_X8R8G8B8},
        {1360, 768, 60, D3DFMT_X8R8G8B8},  {1280, 1024, 60, D3DFMT_X8R8G8B8},
    };
    return direct3d;
}

FakeDirect3D runtime = adapter_with_many_resolutions();
}

extern "C" __declspec(dllexport) IDirect3D9* WINAPI Direct3DCreate9(UINT)
{
    return &runtime;
}
