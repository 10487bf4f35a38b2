// Times settings dialogs from the start of their program until the dialog
// "Velmora" shows, with both lists of the settings dialog filled when the
// program has them, then cancels the dialog and waits for the program to end.
// Every round runs each program once, back to back, so their times pair up
// round by round; the order turns every round, through each rotation of the
// programs and then of their reverse (for three programs, every order), so
// no program keeps a place or a neighbour. Warm-up rounds are not reported.
// One line per timed run on the output: round, label and milliseconds,
// tab-separated.
//   bench_dialog_timer WARMUP ROUNDS (LABEL lists|frame COMMAND)...
#include "resources/resource.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
constexpr DWORD wait_limit_ms = 30000;
// Long enough for Wine to finish with one program before the next starts.
constexpr DWORD settle_ms = 300;
// The poll is short next to what is measured and leaves the programs the processor.
constexpr DWORD poll_ms = 2;

struct Program {
    std::string label;
    bool lists;
    std::string command;
};

HWND shown_dialog(DWORD process_id)
{
    HWND window = nullptr;
    while ((window = FindWindowExW(nullptr, window, L"#32770", L"Velmora")) != nullptr) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == process_id && IsWindowVisible(window))
            return window;
    }
    return nullptr;
}

bool list_filled(HWND dialog, int list_id)
{
    const HWND list = GetDlgItem(dialog, list_id);
    DWORD_PTR count = 0;
    return list != nullptr
           && SendMessageTimeoutW(list, CB_GETCOUNT, 0, 0, SMTO_ABORTIFHUNG, wait_limit_ms, &count)
           && static_cast<LRESULT>(count) > 0;
}

bool ready(HWND dialog, const Program& program)
{
    return !program.lists
           || (list_filled(dialog, IDC_DISPLAY_MODES) && list_filled(dialog, IDC_HARDWARE_PERFORMANCE));
}

double elapsed_ms(const LARGE_INTEGER& start)
{
    LARGE_INTEGER now;
    LARGE_INTEGER frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(now.QuadPart - start.QuadPart) * 1000.0
           / static_cast<double>(frequency.QuadPart);
}

// Milliseconds until the dialog was ready; negative when it never was or the
// program did not end after being cancelled.
double time_dialog(const Program& program)
{
    std::vector<char> command(program.command.begin(), program.command.end());
    command.push_back('\0');
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &started))
        return -1;
    CloseHandle(started.hThread);

    double result = -1;
    HWND dialog = nullptr;
    while (elapsed_ms(start) < wait_limit_ms) {
        dialog = shown_dialog(started.dwProcessId);
        if (dialog != nullptr && ready(dialog, program)) {
            result = elapsed_ms(start);
            break;
        }
        if (WaitForSingleObject(started.hProcess, poll_ms) == WAIT_OBJECT_0)
            break;
    }
    if (dialog != nullptr)
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    if (WaitForSingleObject(started.hProcess, wait_limit_ms) != WAIT_OBJECT_0) {
        TerminateProcess(started.hProcess, 1);
        result = -1;
    }
    CloseHandle(started.hProcess);
    Sleep(settle_ms);
    return result;
}
}

int main(int argc, char** argv)
{
    if (argc < 6 || (argc - 3) % 3 != 0) {
        std::fprintf(stderr, "usage: bench_dialog_timer WARMUP ROUNDS (LABEL lists|frame COMMAND)...\n");
        return 2;
    }
    const int warmup = std::atoi(argv[1]);
    const int rounds = std::atoi(argv[2]);
    std::vector<Program> programs;
    for (int i = 3; i < argc; i += 3)
        programs.push_back({argv[i], std::string(argv[i + 1]) == "lists", argv[i + 2]});

    const std::size_t count = programs.size();
    // The timed rounds start at the first order, whatever the warm-up.
    const int orders = static_cast<int>(2 * count);
    for (int round = -warmup; round < rounds; ++round) {
        const auto turn = static_cast<std::size_t>((round % orders + orders) % orders);
        const std::size_t rotation = turn % count;
        const bool reversed = turn / count != 0;
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t place = (i + rotation) % count;
            const Program& program = programs[reversed ? count - 1 - place : place];
            const double ms = time_dialog(program);
            if (ms < 0) {
                std::fprintf(stderr, "%s: the dialog was not ready in time or did not close\n",
                             program.label.c_str());
                return 1;
            }
            if (round >= 0)
                std::printf("%d\t%s\t%.2f\n", round, program.label.c_str(), ms);
        }
        std::fflush(stdout);
    }
    return 0;
}
