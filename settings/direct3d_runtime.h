#pragma once

#include <windows.h>

#include <d3d9.h>

using Direct3DCreate9Function = IDirect3D9*(WINAPI*)(UINT);

// The Direct3D 9 runtime's entry point, or null when "d3d9.dll" does not
// load or lacks it. The runtime stays loaded for the rest of the process.
Direct3DCreate9Function find_direct3d_create();
