// A stand-in for the Direct3D 9 runtime, for what the real one never does:
// built with NO_CREATE_EXPORT it lacks Direct3DCreate9, otherwise its
// Direct3DCreate9 yields no object. Each load is recorded.
#include "sample_log_line.h"

#include <windows.h>

struct IDirect3D9;

#ifdef NO_CREATE_EXPORT
extern "C" __declspec(dllexport) int Direct3DShaderValidatorCreate9()
{
    return 0;
}
#else
extern "C" __declspec(dllexport) IDirect3D9* WINAPI Direct3DCreate9(UINT)
{
    return nullptr;
}
#endif

BOOL WINAPI DllMain(HINSTANCE library, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        record_library_load(library);
    return TRUE;
}
