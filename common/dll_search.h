#pragma once

// Takes the current directory out of the search for DLLs loaded by bare name,
// so a library planted where the program is started from is never run. The
// program's own directory and the system's stay where they were.
void keep_current_directory_out_of_dll_search();
