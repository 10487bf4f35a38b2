#include "command_tail.h"

namespace {
bool is_blank(char c)
{
    const auto code = static_cast<unsigned char>(c);
    return code >= 1 && code <= 32;
}
}

const char* command_tail(const char* command_line)
{
    const char* tail = command_line;
    if (*tail == '"') {
        ++tail;
        while (*tail != '\0' && *tail != '"')
            ++tail;
        if (*tail == '"')
            ++tail;
    } else {
        while (static_cast<unsigned char>(*tail) > 32)
            ++tail;
    }
    while (is_blank(*tail))
        ++tail;
    return tail;
}
