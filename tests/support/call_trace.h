#pragma once

#include "child_process.h"

#include <windows.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// One call that a debugged program's own code made to a function of a system
// DLL: one it imports, one it found through GetProcAddress, or a method of
// the Direct3D object it created.
struct TracedCall {
    // The function's name; a message sent names its message too, as in
    // "SendMessageA(CB_ADDSTRING)", and a method its interface, as in
    // "IDirect3D9::EnumAdapterModes".
    std::string function;
    // The return address, as an offset into the program's image: with the
    // function, it names the call point.
    ULONG_PTR site = 0;
    // Which call of this function from this site it is, from 1.
    int number = 0;
    // For a call that starts a program, once it returned: its result and
    // the last error it left.
    bool returned = false;
    ULONG_PTR result = 0;
    DWORD last_error = 0;
};

// Rules that each program of a tree debugged as on Windows holds its own calls
// to: `apply` sees each call of the functions named, before the function,
// with the program's file name, and may end it as the function would.
struct CallRules {
    std::vector<std::string> functions;
    std::function<void(const std::string& program, const TracedCall&, StoppedCall&)> apply;
};

// The functions with which a program starts another, whose results the
// trace records.
const std::vector<std::string>& program_start_functions();

// Sees every call the program's own code makes to a system DLL, and only
// those: each slot of the program's import table, each system function
// GetProcAddress hands it, and each method of the Direct3D object that
// Direct3DCreate9 hands it, is pointed to a small piece of code of its own
// that stops on a breakpoint and then jumps on to the function. Calls that
// system DLLs make among themselves never pass through it.
class CallTrace {
public:
    // Runs at each traced call, before the function; it may end the call at
    // once with StoppedCall::return_now, as the function would on failing.
    using Action = std::function<void(const TracedCall&, StoppedCall&)>;

    // Traces the functions named, or every one when none is named (a
    // message's or a method's name traces what it comes through): a run
    // that only fails one call need not stop at all the others, which
    // under CPU emulation costs the most of a run.
    explicit CallTrace(Action action = {}, std::vector<std::string> functions = {})
        : action_(std::move(action)), functions_(std::move(functions))
    {
    }

    // Every traced call so far, in order.
    std::vector<TracedCall> calls() const;
    // Each traced start of a program and what it returned, for a test's
    // message.
    std::string program_starts() const;
    // Whether Wine lost a program the traced program started, while it
    // started up (start_lost_by_wine).
    bool start_lost() const;

    // For the debugger: at the loader's breakpoint, before any of the
    // program's code has run.
    void attach(HANDLE process, void* image_base);
    // For the debugger: whether a breakpoint at this address was the trace's,
    // which it then handled.
    bool handle_breakpoint(HANDLE process, DWORD thread_id, const void* address);

private:
    struct Trampoline {
        std::string function;
        ULONG_PTR address = 0;
    };
    // A call on its way back to the program, seen at a breakpoint on its
    // return: a program's start, whose result is recorded; a GetProcAddress,
    // whose function is traced too; or a Direct3DCreate9, whose object's
    // methods are.
    struct PendingReturn {
        std::size_t call = 0;
        ULONG_PTR return_address = 0;
        ULONG_PTR module = 0;
        std::string function;
        bool creates_object = false;
        unsigned char saved_byte = 0;
    };

    ULONG_PTR make_trampoline(HANDLE process, const std::string& function, ULONG_PTR target);
    void hook_imports(HANDLE process);
    void hook_object(HANDLE process, ULONG_PTR object);
    void enter(HANDLE process, HANDLE thread, CONTEXT& context, std::size_t index);
    void leave(HANDLE process, HANDLE thread, CONTEXT& context);
    bool traces(const std::string& function) const;

    Action action_;
    std::vector<std::string> functions_;
    ULONG_PTR image_base_ = 0;
    ULONG_PTR image_size_ = 0;
    ULONG_PTR code_ = 0;
    std::vector<Trampoline> trampolines_;
    std::map<ULONG_PTR, ULONG_PTR> trampoline_of_target_;
    std::map<std::pair<std::string, ULONG_PTR>, int> counts_;
    PendingReturn pending_;
    bool return_pending_ = false;
    mutable std::mutex mutex_;
    std::vector<TracedCall> calls_;
};
