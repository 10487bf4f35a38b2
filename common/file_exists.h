#pragma once

#include <cstdint>

// True when anything of that name exists (a file or a directory; wildcards match too).
bool file_exists(const char* path);
// The size its directory lists for the first file of that name; false when there is none.
bool listed_file_size(const char* path, std::uint64_t& size);
