// A stand-in for the vertex library builds. CHECK_RESULT is what its processor
// check answers; BUILD_NUMBER makes each build's bytes its own. Built with
// NO_CHECK_EXPORT it lacks the check altogether. Each load is recorded.
#include "sample_log_line.h"

#include <windows.h>

extern "C" __declspec(dllexport) const int vertex_build_number = BUILD_NUMBER;

#ifndef NO_CHECK_EXPORT
extern "C" __declspec(dllexport) int vertexf_check_cpu()
{
    return CHECK_RESULT;
}
#endif

BOOL WINAPI DllMain(HINSTANCE library, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        record_library_load(library);
    return TRUE;
}
