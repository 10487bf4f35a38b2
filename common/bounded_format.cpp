#include "bounded_format.h"

#include <cstdio>

int format_text_list(char* out, std::size_t capacity, const char* format, va_list arguments)
{
    if (capacity == 0)
        return 0;
    // msvcrt's formatter leaves a text that fills the count unterminated and
    // answers -1 for one that is longer: the last byte is kept for the end.
    const int length = _vsnprintf(out, capacity - 1, format, arguments);
    out[capacity - 1] = '\0';
    return length < 0 ? static_cast<int>(capacity) : length;
}

int format_text(char* out, std::size_t capacity, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const int length = format_text_list(out, capacity, format, arguments);
    va_end(arguments);
    return length;
}
