#include "file_exists.h"

#include "scoped_win.h"

namespace {
// The directory's entry for the first match of the name; false when there is none.
bool find_first(const char* path, WIN32_FIND_DATAA& found)
{
    const ScopedFindHandle search(FindFirstFileA(path, &found));
    return static_cast<bool>(search);
}
}

bool file_exists(const char* path)
{
    WIN32_FIND_DATAA found;
    return find_first(path, found);
}

bool listed_file_size(const char* path, std::uint64_t& size)
{
    WIN32_FIND_DATAA found;
    if (!find_first(path, found))
        return false;
    size = static_cast<std::uint64_t>(found.nFileSizeHigh) << 32 | found.nFileSizeLow;
    return true;
}
