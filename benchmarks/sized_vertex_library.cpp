// A vertex library build of a chosen file size for the launcher's benchmarks.
// Like a real build it carries tables the loader maps along with its code;
// TABLE_SIZE bytes of them bring the file to the size measured, and
// BUILD_NUMBER makes each build's bytes its own. Its check accepts every
// processor.
#include <windows.h>

extern "C" __declspec(dllexport) const unsigned char vertex_tables[TABLE_SIZE]
    __attribute__((section(".vtables"))) = {BUILD_NUMBER};

extern "C" __declspec(dllexport) int vertexf_check_cpu()
{
    return 1;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}
