#include "error_report.h"

#include "bounded_format.h"

#include <cstdarg>
#include <cstdlib>

namespace {
constexpr char report_caption[] = "Dunmere";

// USER32 is loaded only when a box is shown: loading it brings up the
// window system, which would cost every start of the game, and the launcher
// has no window otherwise.
template <typename Function>
Function user32_function(const char* name)
{
    HMODULE user32 = GetModuleHandleA("user32.dll");
    if (user32 == nullptr)
        user32 = LoadLibraryA("user32.dll");
    return user32 != nullptr
               ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(user32, name)))
               : nullptr;
}

// The player's answer, or 0 when no box can be shown.
int show_box(HWND owner, const char* text, UINT style)
{
    const auto message_box = user32_function<decltype(&MessageBoxA)>("MessageBoxA");
    return message_box != nullptr ? message_box(owner, text, report_caption, style) : 0;
}

void show_cursor(BOOL show)
{
    if (const auto show_cursor = user32_function<decltype(&ShowCursor)>("ShowCursor"))
        show_cursor(show);
}
}

void fatal_error(const char* format, ...)
{
    char text[report_text_capacity];
    va_list arguments;
    va_start(arguments, format);
    format_text_list(text, sizeof text, format, arguments);
    va_end(arguments);

    OutputDebugStringA(text);
    OutputDebugStringA("\n");
    // The game may have hidden the cursor; the player needs it for the box.
    show_cursor(TRUE);
    show_box(nullptr, text, MB_OK | MB_ICONERROR);
    show_cursor(FALSE);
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
    const int answer = show_box(owner, text, style);
    return answer == IDOK || answer == IDYES;
}
