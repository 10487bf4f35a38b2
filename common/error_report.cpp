#include "error_report.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {
constexpr char report_caption[] = "Dunmere";
}

void fatal_error(const char* format, ...)
{
    char text[report_text_capacity];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);

    OutputDebugStringA(text);
    OutputDebugStringA("\n");
    // The game may have hidden the cursor; the player needs it for the box.
    ShowCursor(TRUE);
    MessageBoxA(nullptr, text, report_caption, MB_OK | MB_ICONERROR);
    ShowCursor(FALSE);
    exit(-2);
}

bool confirm_box(const char* text, HWND owner, UINT style)
{
    if (style == 0) {
        style = MB_YESNO | MB_ICONEXCLAMATION;
        // Without an owner the box must still block the rest of the program.
        if (owner == nullptr)
            style |= MB_TASKMODAL;
    }
    const int answer = MessageBoxA(owner, text, report_caption, style);
    return answer == IDOK || answer == IDYES;
}
