#pragma once

#include "child_process.h"

#include <windows.h>

#include <string>
#include <vector>

// Drives the windows of another program the way a player would: finds them,
// reads them and presses their buttons.

// The window class of dialogs and message boxes.
constexpr char dialog_class[] = "#32770";

// A dialog procedure that leaves every message to the system, for the
// settings dialog made in the test's own process.
INT_PTR CALLBACK leave_to_the_system(HWND, UINT, WPARAM, LPARAM);

// The visible top-level window of the process with that title and window
// class (any class when empty); null when none shows up in time, after
// telling on stderr whether the process runs or how it ended.
HWND wait_for_window(DWORD process_id, const std::string& title, const std::string& window_class = "",
                     DWORD timeout_ms = default_timeout_ms);

// The first visible top-level window of that class the process shows,
// whatever its title: to tell which of two windows came.
HWND wait_for_first_window(DWORD process_id, const std::string& window_class,
                           DWORD timeout_ms = default_timeout_ms);

std::string window_text(HWND window);
// The text of a message box.
std::string message_text(HWND box);
// True when the dialog shows a control with that id.
bool shows_control(HWND dialog, int id);
// Clicks the dialog's button with that id.
void press_button(HWND dialog, int id);
// Clicks it and returns once the dialog has handled the click; false when
// it did not within the time.
bool press_button_and_wait(HWND dialog, int id, DWORD timeout_ms = default_timeout_ms);
// The entries of a combo box, its selected position (-1 for none) and the
// value of an entry.
std::vector<std::string> list_entries(HWND dialog, int list_id);
int selected_entry(HWND dialog, int list_id);
LRESULT entry_value(HWND dialog, int list_id, int position);
// Picks an entry of a combo box, telling the dialog as a player's pick does.
void choose_entry(HWND dialog, int list_id, int position);
// Presses a key in the dialog, where the keyboard focus is.
void press_key(HWND dialog, WPARAM key);
// Clicks the close box of the window's title bar.
void click_close_box(HWND window);
// What the screen shows of a window: a bottom-up 24-bit DIB.
struct WindowPicture {
    BITMAPINFOHEADER header{};
    std::vector<unsigned char> pixels;
    // The colour at a point, counted from the window's top left corner.
    COLORREF at(int x, int y) const;
};
bool take_picture(HWND window, WindowPicture& picture);
// A stop that records the style of each message box a debugged program
// shows: its buttons, its icon and its modality.
StopAt record_box_styles(std::vector<UINT>& styles);
// Answers a stopped call of MessageBoxA at once, before the box appears, as
// a player would: No to a question (Yes when told), OK otherwise; its text
// goes to `texts`.
void answer_box_at_once(StoppedCall& call, std::vector<std::string>& texts, bool yes = false);
// A stop that records the text of each message box a debugged program shows
// and answers it at once.
StopAt answer_boxes_at_once(std::vector<std::string>& texts);
// The message box of the process with that caption, or null.
HWND wait_for_message_box(DWORD process_id, const std::string& caption,
                          DWORD timeout_ms = default_timeout_ms);
