// File failures told to the player: the launcher cannot go on without its
// libraries, so names and opens that fail end it with a report.
#include "binary_file.h"
#include "bounded_format.h"
#include "error_report.h"

const bool file_failure::reads_are_retried = true;

void file_failure::name_too_long()
{
    fatal_error("File : file name is too long.");
}

void file_failure::open_failed(const char* name)
{
    fatal_error("Error opening file %s.", name);
}

bool file_failure::retry_read(const char* name)
{
    char question[report_text_capacity];
    format_text(question, sizeof question, "Error reading file %s, Retry ?", name);
    return confirm_box(question, nullptr, 0);
}
