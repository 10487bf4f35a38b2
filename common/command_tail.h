#pragma once

// The process command line without the program's own name and the blanks
// that follow it: a quoted name ends at its closing quote, an unquoted one at
// the first character of code 32 or less.
const char* command_tail(const char* command_line);
