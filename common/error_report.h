#pragma once

#include <windows.h>

#include <cstddef>

// Room for the longest report: a message with a full 260-character file name,
// so a path is never cut off and nothing is written past the text.
constexpr std::size_t report_text_capacity = 104 + MAX_PATH;

// Shows the formatted text in an error box (also sent to the debugger) and
// ends the process through the runtime's exit with code -2.
[[noreturn]] void fatal_error(const char* format, ...) __attribute__((format(ms_printf, 1, 2)));

// Asks the player a question. Style 0 means Yes/No with the exclamation icon,
// task-modal when there is no owner. True for OK or Yes.
bool confirm_box(const char* text, HWND owner, UINT style);
