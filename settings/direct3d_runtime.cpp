#include "direct3d_runtime.h"

#include "scoped_win.h"

Direct3DCreate9Function find_direct3d_create()
{
    const QuietLibraryLoading quiet;
    const HMODULE runtime = LoadLibraryA("d3d9.dll");
    if (runtime == nullptr)
        return nullptr;
    return reinterpret_cast<Direct3DCreate9Function>(
        reinterpret_cast<void*>(GetProcAddress(runtime, "Direct3DCreate9")));
}
