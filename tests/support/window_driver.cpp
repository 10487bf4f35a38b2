#include "window_driver.h"

#include "scoped_win.h"

#include <cstdio>
#include <vector>

namespace {
constexpr int message_box_text_id = 0xFFFF;

std::string narrow(const std::wstring& text)
{
    if (text.empty())
        return {};
    // The first call only measures the UTF-8 length, and the second fills a string of that size.
    // The length is given explicitly, so no terminator is counted.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size,
                        nullptr, nullptr);
    return result;
}

// Why a program shows no window: whether Wine started it at all, and how it
// ended. Empty while it runs.
std::string process_state(DWORD process_id)
{
    const ScopedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id));
    if (!process)
        return "does not exist (it never started, or has ended and gone)";
    DWORD code = 0;
    GetExitCodeProcess(process.get(), &code);
    if (code == STILL_ACTIVE)
        return {};
    char text[64];
    std::snprintf(text, sizeof text, "has ended with exit code 0x%08lX", code);
    return text;
}

// What match_window looks for, and where it leaves its find. An empty window_class matches any
// class, while an empty title matches only an untitled window unless any_title is set.
struct WindowQuery {
    DWORD process_id;
    std::string title;
    bool any_title;
    std::string window_class;
    HWND found;
};

BOOL CALLBACK match_window(HWND window, LPARAM parameter)
{
    auto& query = *reinterpret_cast<WindowQuery*>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    // TRUE goes on to the next window and FALSE ends the enumeration, so the first match is kept.
    if (owner != query.process_id || !IsWindowVisible(window))
        return TRUE;
    char class_name[64] = {};
    GetClassNameA(window, class_name, sizeof class_name);
    if (!query.window_class.empty() && query.window_class != class_name)
        return TRUE;
    // Comes last because window_text sends a message to the other program and may have to wait for
    // it.
    if (!query.any_title && window_text(window) != query.title)
        return TRUE;
    query.found = window;
    return FALSE;
}

HWND wait_for(WindowQuery query, DWORD native_timeout_ms)
{
    const DWORD timeout_ms = stretched(native_timeout_ms);
    const DWORD start = GetTickCount();
    for (;;) {
        // Searches before checking the process and the clock, so at least one full search is made
        // however short the timeout.
        EnumWindows(match_window, reinterpret_cast<LPARAM>(&query));
        if (query.found != nullptr)
            return query.found;
        // A program that has ended shows nothing more.
        const std::string state = process_state(query.process_id);
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // it gives 32 ms.
        if (!state.empty() || GetTickCount() - start > timeout_ms) {
            std::fprintf(stderr, "No window %s of process %lu after %lu ms: the process %s.\n",
                         query.any_title ? "at all" : ("\"" + query.title + "\"").c_str(),
                         query.process_id, GetTickCount() - start,
                         state.empty() ? "is still running" : state.c_str());
            return nullptr;
        }
        Sleep(20);
    }
}
}

INT_PTR CALLBACK leave_to_the_system(HWND, UINT, WPARAM, LPARAM)
{
    return FALSE;
}

HWND wait_for_window(DWORD process_id, const std::string& title, const std::string& window_class,
                     DWORD timeout_ms)
{
    return wait_for({process_id, title, false, window_class, nullptr}, timeout_ms);
}

HWND wait_for_first_window(DWORD process_id, const std::string& window_class, DWORD timeout_ms)
{
    return wait_for({process_id, "", true, window_class, nullptr}, timeout_ms);
}

std::string window_text(HWND window)
{
    // Wide, since the narrow form of some messages is cut short across processes.
    wchar_t text[1024] = {};
    DWORD_PTR copied = 0;
    // A hung program cannot block the test here: the call gives up, and text, zeroed beforehand,
    // then yields an empty string. The 1024 characters include the terminator.
    SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                        stretched(5000), &copied);
    return narrow(text);
}

std::string message_text(HWND box)
{
    return window_text(GetDlgItem(box, message_box_text_id));
}

bool shows_control(HWND dialog, int id)
{
    const HWND control = GetDlgItem(dialog, id);
    return control != nullptr && IsWindowVisible(control);
}

void press_button(HWND dialog, int id)
{
    // Posted, because a button that opens a modal box would hold a sent click until that box
    // closed.
    PostMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

bool press_button_and_wait(HWND dialog, int id, DWORD timeout_ms)
{
    // Sent, so the button's command has run in the dialog when it returns.
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(GetDlgItem(dialog, id), BM_CLICK, 0, 0, SMTO_NORMAL, stretched(timeout_ms), &result)
           != 0;
}

StopAt record_box_styles(std::vector<UINT>& styles)
{
    // Argument 3, counted from zero, is MessageBoxA's style. The vector is captured by reference
    // and must outlive the stop.
    return {"user32.dll", "MessageBoxA",
            [&styles](StoppedCall& call) { styles.push_back(static_cast<UINT>(call.argument(3))); }, true};
}

void answer_box_at_once(StoppedCall& call, std::vector<std::string>& texts, bool yes)
{
    texts.push_back(call.text_argument(1));
    const UINT buttons = static_cast<UINT>(call.argument(3)) & MB_TYPEMASK;
    const int question_answer = yes ? IDYES : IDNO;
    call.return_now(buttons == MB_YESNO ? question_answer : IDOK, NO_ERROR, 4);
}

StopAt answer_boxes_at_once(std::vector<std::string>& texts)
{
    return {"user32.dll", "MessageBoxA", [&texts](StoppedCall& call) { answer_box_at_once(call, texts); }, true};
}

HWND wait_for_message_box(DWORD process_id, const std::string& caption, DWORD timeout_ms)
{
    return wait_for_window(process_id, caption, dialog_class, timeout_ms);
}

std::vector<std::string> list_entries(HWND dialog, int list_id)
{
    // Wide, since the narrow form is cut short across processes.
    const HWND list = GetDlgItem(dialog, list_id);
    std::vector<std::string> entries;
    const LRESULT count = SendMessageW(list, CB_GETCOUNT, 0, 0);
    for (LRESULT position = 0; position < count; ++position) {
        wchar_t text[256] = {};
        // The length leaves out the terminator, so 255 is the longest text that fits. A longer
        // entry is added as an empty string, which keeps the later entries at their own positions.
        if (SendMessageW(list, CB_GETLBTEXTLEN, static_cast<WPARAM>(position), 0) < 256)
            SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(position), reinterpret_cast<LPARAM>(text));
        entries.push_back(narrow(text));
    }
    return entries;
}

int selected_entry(HWND dialog, int list_id)
{
    return static_cast<int>(SendMessageW(GetDlgItem(dialog, list_id), CB_GETCURSEL, 0, 0));
}

LRESULT entry_value(HWND dialog, int list_id, int position)
{
    return SendMessageW(GetDlgItem(dialog, list_id), CB_GETITEMDATA, static_cast<WPARAM>(position), 0);
}

void choose_entry(HWND dialog, int list_id, int position)
{
    const HWND list = GetDlgItem(dialog, list_id);
    SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(position), 0);
    // CB_SETCURSEL does not notify the parent, so the dialog would not learn of the choice without
    // this message. Being sent, it returns after the dialog has handled it.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(list_id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
}

void press_key(HWND dialog, WPARAM key)
{
    GUITHREADINFO thread{};
    thread.cbSize = sizeof thread;
    // GetFocus sees only the calling thread's focus, so the dialog's own thread is asked. When no
    // focus window is reported, the keys go to the dialog itself.
    GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &thread);
    const HWND target = thread.hwndFocus != nullptr ? thread.hwndFocus : dialog;
    PostMessageW(target, WM_KEYDOWN, key, 1);
    // The two top bits mark a key that was down and is now released; the low 1 is the repeat
    // count.
    PostMessageW(target, WM_KEYUP, key, 0xC0000001);
}

void click_close_box(HWND window)
{
    PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
}

bool take_picture(HWND window, WindowPicture& picture)
{
    RECT place;
    GetWindowRect(window, &place);
    const int width = place.right - place.left;
    const int height = place.bottom - place.top;
    const HDC screen = GetDC(nullptr);
    const HDC memory = CreateCompatibleDC(screen);
    const HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    const HGDIOBJ previous = SelectObject(memory, bitmap);
    // Copies from the screen and not from the window, so whatever covers the window is in the
    // picture too.
    BitBlt(memory, 0, 0, width, height, screen, place.left, place.top, SRCCOPY);
    // GetDIBits needs a bitmap that is not selected into a device context.
    SelectObject(memory, previous);

    picture.header = BITMAPINFOHEADER{};
    picture.header.biSize = sizeof picture.header;
    picture.header.biWidth = width;
    picture.header.biHeight = height;
    picture.header.biPlanes = 1;
    picture.header.biBitCount = 24;
    picture.header.biCompression = BI_RGB;
    // DIB rows are padded to a multiple of four bytes: a width of 5 takes 15 bytes and gets a row
    // of 16.
    const DWORD row = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
    picture.pixels.assign(row * static_cast<DWORD>(height), 0);
    const bool read = GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), picture.pixels.data(),
                                reinterpret_cast<BITMAPINFO*>(&picture.header), DIB_RGB_COLORS) == height;
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return read;
}

// The point must lie inside the picture: x below biWidth and y below biHeight.
COLORREF WindowPicture::at(int x, int y) const
{
    const LONG row = (header.biWidth * 3 + 3) & ~3;
    // Rows are stored bottom-up, so y 0 is the last one. At width 5 and height 10, the point (2,
    // 0) starts at byte 9 * 16 + 6 = 150. Its bytes are in blue, green, red order.
    const unsigned char* pixel = pixels.data() + (header.biHeight - 1 - y) * row + x * 3;
    return RGB(pixel[2], pixel[1], pixel[0]);
}
