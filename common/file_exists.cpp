#include "file_exists.h"

#include "scoped_win.h"

bool file_exists(const char* path)
{
    WIN32_FIND_DATAA found;
    const ScopedFindHandle search(FindFirstFileA(path, &found));
    return static_cast<bool>(search);
}

bool listed_file_size(const char* path, std::uint64_t& size)
{
    WIN32_FIND_DATAA found;
    const ScopedFindHandle search(FindFirstFileA(path, &found));
    if (!search)
        return false;
    size = static_cast<std::uint64_t>(found.nFileSizeHigh) << 32 | found.nFileSizeLow;
    return true;
}
