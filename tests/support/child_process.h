#pragma once

#include "scoped_win.h"

#include <windows.h>

#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

constexpr DWORD default_timeout_ms = 30000;
// A wait that suits programs at native speed, made as many times longer as
// they run slower here: under CPU emulation VELMORA_SLOWDOWN says how much.
// Every wait for another program goes through it.
DWORD stretched(DWORD native_ms);
// How a program ends after a fatal error report: exit(-2).
constexpr DWORD fatal_exit_code = 0xFFFFFFFE;
// Wine now and then loses a new process while it starts up, more often on a
// busy machine: the start then fails with ERROR_INTERNAL_ERROR, which
// Windows never gives for it. A start, or a run, that Wine spoiled so is
// made again, this many times in all.
constexpr DWORD start_lost_by_wine = ERROR_INTERNAL_ERROR;
constexpr int attempts_at_a_start = 3;

// A call of a debugged program, stopped at the start of the function: its
// arguments where this width's calling convention keeps them (the first four
// in registers on x86_64, all on the stack on x86).
class StoppedCall {
public:
    StoppedCall(HANDLE process, HANDLE thread, CONTEXT& context, int number)
        : number(number), process_(process), context_(context), thread_(thread)
    {
    }
    ULONG_PTR argument(int index) const;
    // The text an argument points to, in the stopped program.
    std::string text_argument(int index) const;
    void set_argument(int index, ULONG_PTR value);
    // The 32-bit value an argument points to, in the stopped program.
    DWORD pointed_value(int index) const;
    void set_pointed_value(int index, DWORD value);
    // Points an argument to a copy of the text made in the stopped program.
    void set_text_argument(int index, const std::string& text);
    // Returns to the caller at once, as the function would after failing:
    // with this result and last error. The function is not run. On x86 the
    // stdcall function's arguments are taken off the stack; it has `count`.
    void return_now(ULONG_PTR result, DWORD last_error, int count);
    bool returned() const { return returned_; }

    // Which call of the function this is, from 1.
    const int number;

private:
    HANDLE process_;
    CONTEXT& context_;
    HANDLE thread_;
    bool returned_ = false;
};

// Where a debugged program is stopped: the start of a function exported by a
// system DLL, at its first call or at every call. The action runs while the
// program waits there, and may change the arguments of the call or end it.
// A DLL the program loads later is stopped in from its loading on.
struct StopAt {
    std::string module;
    std::string function;
    std::function<void(StoppedCall&)> action;
    bool every_call = false;
};

// Stops that make Wine a system older than SetDefaultDllDirectories (Windows
// XP to 7 without its update): GetProcAddress does not find it. There a
// program takes the current directory out of the DLL search with
// SetDllDirectoryA(""), an empty string that Wine ignores; so that call is
// handed the system directory instead, which Wine then searches in the
// current directory's place: the search Windows makes.
std::vector<StopAt> without_default_dll_directories();

class CallTrace;
struct CallRules;

// Writes one byte of a debugged program's code, as a breakpoint or back.
bool write_code_byte(HANDLE process, void* address, unsigned char value);

// The system's text for an error, with its number: "error 2 (The system
// cannot find the file specified.)".
std::string error_text(DWORD error);

// The last error of a debugged program's stopped thread.
DWORD last_error_of(HANDLE process, HANDLE thread);

// A program that ran in a test's job.
struct JobProgram {
    DWORD id = 0;
    std::string path;
};

// A program started by a test. It runs inside a job object, so the test can
// wait for everything it starts in turn and nothing outlives the test.
// Started debugged, the test sees its debugger output and can stop it once.
// Every start and wait that fails says why in failure(): the program, where
// it was started from and the system's error, or what still ran.
class ChildProcess {
public:
    ChildProcess();
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool start(const std::string& command_line, const std::string& directory);
    bool start_debugged(const std::string& command_line, const std::string& directory,
                        std::vector<StopAt> stops = {});
    // Started debugged, with every call its own code makes to a system DLL
    // seen by the trace.
    bool start_traced(const std::string& command_line, const std::string& directory, CallTrace& trace);
    // Started debugged together with every program it starts in turn, each
    // held to what Windows does where Wine does not: the first starts with
    // this error mode, as from a starter that has it, and each other one
    // with the mode of the program that started it, as changed by that
    // one's own SetErrorMode calls, unless it was created with
    // CREATE_DEFAULT_ERROR_MODE; Wine starts every program with error mode
    // 0. Each program's own calls are held to the rules; the stops apply to
    // the first program.
    bool start_as_on_windows(const std::string& command_line, const std::string& directory, UINT error_mode,
                             const CallRules& rules, std::vector<StopAt> stops = {});

    DWORD id() const { return id_; }
    // Ends the program as a player ends a task that no longer answers.
    void end_task();
    // The program itself has ended.
    bool wait(DWORD timeout_ms = default_timeout_ms);
    // The program and every program it started have ended, and no sample
    // program among them ended saying it could not record its start.
    bool wait_for_all(DWORD timeout_ms = default_timeout_ms);
    // Why the last start or wait failed.
    const std::string& failure() const { return failure_; }
    // The programs of the job, and how each ended, for a test's message.
    std::string programs_of_job() const;
    DWORD exit_code() const;
    // Every debugger output of a debugged program, one entry per call.
    std::vector<std::string> debug_output() const;
    // Whether a stop was reached and its action ran.
    bool stopped() const;

private:
    struct Debugging;
    // The job tells of each program it gains and of its last one's end.
    void watch_job();
    bool create(const std::string& command_line, const std::string& directory, DWORD flags);
    bool start_debugger(const std::string& command_line, const std::string& directory, Debugging debugging);
    // Ends the first program, or every program of the job, only while its
    // debugger handles no event; the debugger lets each later event of an
    // ended program go without reading or writing the program.
    void end(bool whole_job);
    void debug_loop(const std::string& command_line, const std::string& directory, Debugging& debugging,
                    std::promise<bool>& started);

    ScopedHandle job_;
    ScopedHandle job_port_;
    ScopedHandle all_ended_;
    std::thread job_watcher_;
    ScopedHandle process_;
    DWORD id_ = 0;
    std::string started_;
    std::string failure_;
    std::thread debugger_;
    std::mutex ending_;
    bool first_ended_ = false;
    bool job_ended_ = false;
    mutable std::mutex mutex_;
    std::vector<std::string> debug_output_;
    bool stopped_ = false;
    // Every program the job gained, held open so that its exit code can
    // still be read once it has ended.
    std::vector<std::pair<ScopedHandle, JobProgram>> job_programs_;
};
