#pragma once

// True when anything of that name exists (a file or a directory; wildcards match too).
bool file_exists(const char* path);
