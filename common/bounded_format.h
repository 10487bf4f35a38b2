#pragma once

#include <cstdarg>
#include <cstddef>

// Formats into a fixed buffer with the system's own C library (msvcrt.dll),
// so the programs carry no formatter of their own: MinGW's is large and built
// for processors newer than the ones the programs serve. The text is always
// terminated and cut off, as snprintf cuts it, when it does not fit. The
// length written, or `capacity` when the text was cut off.
int format_text(char* out, std::size_t capacity, const char* format, ...)
    __attribute__((format(ms_printf, 3, 4)));
int format_text_list(char* out, std::size_t capacity, const char* format, va_list arguments)
    __attribute__((format(ms_printf, 3, 0)));
