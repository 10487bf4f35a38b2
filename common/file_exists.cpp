#include "file_exists.h"

#include "scoped_win.h"

bool file_exists(const char* path)
{
    WIN32_FIND_DATAA found;
    const ScopedFindHandle search(FindFirstFileA(path, &found));
    return static_cast<bool>(search);
}
