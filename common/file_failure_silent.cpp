// File failures only as results: the settings tool decides what each means.
#include "binary_file.h"

const bool file_failure::reads_are_retried = false;

void file_failure::name_too_long() {}

void file_failure::open_failed(const char*) {}

bool file_failure::retry_read(const char*)
{
    return false;
}
