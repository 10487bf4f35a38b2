#include "child_process.h"

#include "call_trace.h"
#include "sample_log_line.h"
#include "test_files.h"

#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace {
std::vector<char> writable(const std::string& text)
{
    std::vector<char> copy(text.begin(), text.end());
    copy.push_back('\0');
    return copy;
}

std::string read_debug_string(HANDLE process, const OUTPUT_DEBUG_STRING_INFO& info)
{
    std::vector<char> text(info.nDebugStringLength + 1, '\0');
    SIZE_T got = 0;
    ReadProcessMemory(process, info.lpDebugStringData, text.data(), info.nDebugStringLength, &got);
    return std::string(text.data());
}

// The processor's trap flag: it stops the thread after one instruction.
constexpr DWORD trap_flag = 0x100;

#ifndef _WIN64
// Where a stdcall or cdecl argument lies at the function's first instruction:
// above the return address.
ULONG_PTR stack_argument_address(const CONTEXT& context, int index)
{
    return context.Esp + sizeof(DWORD) * static_cast<ULONG_PTR>(index + 1);
}
#endif

// Runs the stop's action on the stopped call and sends the thread back to
// the start of the function, whose first byte is restored; to stop there
// again, it first runs that one instruction alone.
void resume_at(HANDLE process, DWORD thread_id, void* address, int number, const StopAt& stop)
{
    const ScopedHandle thread(OpenThread(
        THREAD_GET_CONTEXT | THREAD_SET_CONTEXT | THREAD_QUERY_INFORMATION, FALSE, thread_id));
    CONTEXT context{};
    context.ContextFlags = CONTEXT_FULL;
    GetThreadContext(thread.get(), &context);
    StoppedCall call(process, thread.get(), context, number);
    stop.action(call);
    if (!call.returned()) {
#ifdef _WIN64
        context.Rip = reinterpret_cast<DWORD64>(address);
#else
        context.Eip = reinterpret_cast<DWORD>(address);
#endif
    }
    if (stop.every_call)
        context.EFlags |= trap_flag;
    SetThreadContext(thread.get(), &context);
}

// Ends a single step: the thread runs on at full speed.
void clear_trap_flag(DWORD thread_id)
{
    const ScopedHandle thread(OpenThread(THREAD_GET_CONTEXT | THREAD_SET_CONTEXT, FALSE, thread_id));
    CONTEXT context{};
    context.ContextFlags = CONTEXT_CONTROL;
    GetThreadContext(thread.get(), &context);
    context.EFlags &= ~trap_flag;
    SetThreadContext(thread.get(), &context);
}

// A stop's place in the program, the DLL that holds it and the code byte its
// breakpoint covers.
struct ArmedStop {
    StopAt stop;
    void* address = nullptr;
    HMODULE module = nullptr;
    unsigned char saved_byte = 0;
    bool armed = false;
    int calls = 0;
};

// Puts a breakpoint on each stop whose DLL the program has loaded by now. A
// DLL's place may read as zeroed memory before it is loaded there, so only
// the loads the program reported count.
void arm_loaded(HANDLE process, std::vector<ArmedStop>& stops, const std::vector<void*>& loaded)
{
    for (ArmedStop& place : stops) {
        SIZE_T got = 0;
        if (!place.armed && place.address != nullptr
            && std::find(loaded.begin(), loaded.end(), place.module) != loaded.end()
            && ReadProcessMemory(process, place.address, &place.saved_byte, 1, &got))
            place.armed = write_code_byte(process, place.address, 0xCC);
    }
}

// The stop whose breakpoint the program ran into at this address.
//
// Where the kernel runs no 32-bit code, the 32-bit programs run under CPU
// emulation (qemu-i386), and Wine cannot tell a breakpoint from a single
// step there: the emulator gives both signals the same trap number. Both
// arrive as EXCEPTION_BREAKPOINT at the address after the trap, so an int3
// shows up one byte past it. So this debugger accepts, besides what Windows
// reports, only what can be nothing else: one byte past one of its own int3
// sites (no instruction starts there), and the next trap of a thread it
// asked to step.
ArmedStop* stop_hit(std::vector<ArmedStop>& stops, const void* address)
{
    for (ArmedStop& place : stops) {
        const auto* site = static_cast<const unsigned char*>(place.address);
        if (place.armed && (address == site || address == site + 1))
            return &place;
    }
    return nullptr;
}

// The thread's last-error value lies in its environment block.
constexpr ULONG_PTR last_error_offset = sizeof(void*) == 8 ? 0x68 : 0x34;

// Asks ntdll for an object's basic information (information class 0).
template <typename Information>
bool basic_information(const char* query_function, HANDLE object, Information& information)
{
    using Query = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
    const auto query = reinterpret_cast<Query>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), query_function)));
    return query != nullptr && query(object, 0, &information, sizeof information, nullptr) == 0;
}

ULONG_PTR thread_environment_block(HANDLE thread)
{
    struct BasicInformation {
        LONG exit_status;
        void* environment_block;
        void* client_id[2];
        ULONG_PTR affinity_mask;
        LONG priority;
        LONG base_priority;
    } information{};
    return basic_information("NtQueryInformationThread", thread, information)
               ? reinterpret_cast<ULONG_PTR>(information.environment_block)
               : 0;
}

// The id of the process that created this one.
DWORD parent_id(HANDLE process)
{
    struct BasicInformation {
        LONG exit_status;
        void* environment_block;
        ULONG_PTR affinity_mask;
        LONG base_priority;
        ULONG_PTR id;
        ULONG_PTR parent_id;
    } information{};
    return basic_information("NtQueryInformationProcess", process, information)
               ? static_cast<DWORD>(information.parent_id)
               : 0;
}

// One program of the debugged tree.
struct DebuggedProgram {
    // The debug event's handle, which the system closes.
    HANDLE process = nullptr;
    void* image_base = nullptr;
    std::vector<void*> loaded;
    bool loader_breakpoint_seen = false;
    std::vector<ArmedStop> armed;
    // The stop whose breakpoint waits for its thread to step past the
    // function's first instruction.
    ArmedStop* to_rearm = nullptr;
    DWORD stepping_thread = 0;
    CallTrace* trace = nullptr;
    std::unique_ptr<CallTrace> own_trace;
    // Its error mode as Windows keeps it, and the one its last own start of
    // a program hands on.
    UINT error_mode = 0;
    UINT handed_on = 0;
    // The SetErrorMode call the debugger has it make at its start: the
    // breakpoint that call returns to, its thread, and where that goes back.
    ULONG_PTR mode_return = 0;
    DWORD mode_thread = 0;
    CONTEXT before_mode{};
};

// Has the program's stopped thread call SetErrorMode(mode) before it goes
// on: the call returns to a breakpoint of the debugger's own, where the
// thread is put back as it was (finish_error_mode).
bool start_error_mode(DebuggedProgram& program, DWORD thread_id, UINT mode)
{
    const auto set_error_mode = reinterpret_cast<ULONG_PTR>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "SetErrorMode")));
    const auto stub = reinterpret_cast<ULONG_PTR>(
        VirtualAllocEx(program.process, nullptr, 1, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE));
    const ScopedHandle thread(OpenThread(THREAD_GET_CONTEXT | THREAD_SET_CONTEXT, FALSE, thread_id));
    program.before_mode.ContextFlags = CONTEXT_FULL;
    if (stub == 0 || !write_code_byte(program.process, reinterpret_cast<void*>(stub), 0xCC)
        || !GetThreadContext(thread.get(), &program.before_mode))
        return false;
    CONTEXT call = program.before_mode;
#ifdef _WIN64
    // Aligned as at a function's first instruction, far below what the
    // thread was using; the 32 bytes above the return address are the callee's.
    const DWORD64 stack = ((call.Rsp - 256) & ~DWORD64{15}) - 8;
    const DWORD64 frame[] = {stub};
    call.Rsp = stack;
    call.Rcx = mode;
    call.Rip = set_error_mode;
#else
    const DWORD stack = ((call.Esp - 256) & ~DWORD{15}) - 8;
    const DWORD frame[] = {stub, mode};
    call.Esp = stack;
    call.Eip = set_error_mode;
#endif
    if (!WriteProcessMemory(program.process, reinterpret_cast<void*>(stack), frame, sizeof frame, nullptr)
        || !SetThreadContext(thread.get(), &call))
        return false;
    program.mode_return = stub;
    program.mode_thread = thread_id;
    return true;
}

// Whether this breakpoint is where the start-up SetErrorMode call returned;
// the thread then goes on as it was before that call.
bool finish_error_mode(DebuggedProgram& program, DWORD thread_id, const void* address)
{
    const auto at = reinterpret_cast<ULONG_PTR>(address);
    // Under CPU emulation a breakpoint is reported one byte past its int3.
    if (program.mode_return == 0 || thread_id != program.mode_thread
        || (at != program.mode_return && at != program.mode_return + 1))
        return false;
    const ScopedHandle thread(OpenThread(THREAD_SET_CONTEXT, FALSE, thread_id));
    SetThreadContext(thread.get(), &program.before_mode);
    VirtualFreeEx(program.process, reinterpret_cast<void*>(program.mode_return), 0, MEM_RELEASE);
    program.mode_return = 0;
    return true;
}
}

// Code pages are made writable for the write, as debuggers do. Under CPU
// emulation that is also what makes the emulator drop the code it translated
// from the page: it would run that code otherwise, whatever was written.
bool write_code_byte(HANDLE process, void* address, unsigned char value)
{
    DWORD protection = 0;
    const bool writable = VirtualProtectEx(process, address, 1, PAGE_EXECUTE_READWRITE, &protection);
    SIZE_T written = 0;
    const bool ok = WriteProcessMemory(process, address, &value, 1, &written) && written == 1;
    if (writable)
        VirtualProtectEx(process, address, 1, protection, &protection);
    FlushInstructionCache(process, address, 1);
    return ok;
}

DWORD stretched(DWORD native_ms)
{
    static const DWORD slowdown = [] {
        char text[16] = {};
        const DWORD length = GetEnvironmentVariableA("VELMORA_SLOWDOWN", text, sizeof text);
        const unsigned long factor = length > 0 && length < sizeof text ? std::strtoul(text, nullptr, 10) : 0;
        return factor > 1 ? static_cast<DWORD>(factor) : DWORD{1};
    }();
    return native_ms == INFINITE ? INFINITE : native_ms * slowdown;
}

std::string error_text(DWORD error)
{
    char text[512] = {};
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                  text, sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == ' '))
        --length;
    return "error " + std::to_string(error) + " (" + (length > 0 ? std::string(text, length) : "no text") + ")";
}

DWORD last_error_of(HANDLE process, HANDLE thread)
{
    const ULONG_PTR block = thread_environment_block(thread);
    DWORD error = 0;
    if (block != 0)
        ReadProcessMemory(process, reinterpret_cast<void*>(block + last_error_offset), &error, sizeof error,
                          nullptr);
    return error;
}

std::vector<StopAt> without_default_dll_directories()
{
    const StopAt not_found{"kernel32.dll", "GetProcAddress",
                           [](StoppedCall& call) {
                               // A value this small is an ordinal, not a name.
                               if (call.argument(1) > 0xFFFF
                                   && call.text_argument(1) == "SetDefaultDllDirectories")
                                   call.return_now(0, ERROR_PROC_NOT_FOUND, 2);
                           },
                           true};
    const StopAt empty_directory_as_on_windows{
        "kernel32.dll", "SetDllDirectoryA",
        [](StoppedCall& call) {
            if (call.argument(0) == 0 || !call.text_argument(0).empty())
                return;
            const std::string directory = system_directory();
            if (!directory.empty())
                call.set_text_argument(0, directory);
        },
        true};
    return {not_found, empty_directory_as_on_windows};
}

ULONG_PTR StoppedCall::argument(int index) const
{
#ifdef _WIN64
    const DWORD64 registers[] = {context_.Rcx, context_.Rdx, context_.R8, context_.R9};
    if (index < 4)
        return registers[index];
    // The rest lie above the return address and the four registers' home.
    DWORD64 value = 0;
    ReadProcessMemory(process_, reinterpret_cast<void*>(context_.Rsp + sizeof value * (index + 1)), &value,
                      sizeof value, nullptr);
    return value;
#else
    DWORD value = 0;
    ReadProcessMemory(process_, reinterpret_cast<void*>(stack_argument_address(context_, index)),
                      &value, sizeof value, nullptr);
    return value;
#endif
}

std::string StoppedCall::text_argument(int index) const
{
    // Read a page's rest at a time: each read is a round trip through the
    // Wine server, and the text may end just before a page that cannot be read.
    constexpr ULONG_PTR page_size = 4096;
    std::string text;
    for (ULONG_PTR address = argument(index); text.size() < 32768;) {
        char chunk[page_size];
        const SIZE_T count = page_size - address % page_size;
        if (!ReadProcessMemory(process_, reinterpret_cast<void*>(address), chunk, count, nullptr))
            break;
        const auto* end = static_cast<const char*>(std::memchr(chunk, '\0', count));
        text.append(chunk, end != nullptr ? static_cast<std::size_t>(end - chunk) : count);
        if (end != nullptr)
            break;
        address += count;
    }
    return text;
}

void StoppedCall::set_argument(int index, ULONG_PTR value)
{
#ifdef _WIN64
    DWORD64* registers[] = {&context_.Rcx, &context_.Rdx, &context_.R8, &context_.R9};
    *registers[index] = value;
#else
    const DWORD narrow = value;
    WriteProcessMemory(process_, reinterpret_cast<void*>(stack_argument_address(context_, index)),
                       &narrow, sizeof narrow, nullptr);
#endif
}

DWORD StoppedCall::pointed_value(int index) const
{
    DWORD value = 0;
    ReadProcessMemory(process_, reinterpret_cast<void*>(argument(index)), &value, sizeof value, nullptr);
    return value;
}

void StoppedCall::set_pointed_value(int index, DWORD value)
{
    WriteProcessMemory(process_, reinterpret_cast<void*>(argument(index)), &value, sizeof value, nullptr);
}

void StoppedCall::set_text_argument(int index, const std::string& text)
{
    void* copy = VirtualAllocEx(process_, nullptr, text.size() + 1, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (copy != nullptr && WriteProcessMemory(process_, copy, text.c_str(), text.size() + 1, nullptr))
        set_argument(index, reinterpret_cast<ULONG_PTR>(copy));
}

void StoppedCall::return_now(ULONG_PTR result, DWORD last_error, int count)
{
#ifdef _WIN64
    (void)count;
    DWORD64 return_address = 0;
    ReadProcessMemory(process_, reinterpret_cast<void*>(context_.Rsp), &return_address,
                      sizeof return_address, nullptr);
    context_.Rip = return_address;
    context_.Rsp += sizeof return_address;
    context_.Rax = result;
#else
    DWORD return_address = 0;
    ReadProcessMemory(process_, reinterpret_cast<void*>(context_.Esp), &return_address,
                      sizeof return_address, nullptr);
    context_.Eip = return_address;
    context_.Esp += sizeof return_address + sizeof(DWORD) * static_cast<DWORD>(count);
    context_.Eax = static_cast<DWORD>(result);
#endif
    const ULONG_PTR block = thread_environment_block(thread_);
    if (block != 0)
        WriteProcessMemory(process_, reinterpret_cast<void*>(block + last_error_offset), &last_error,
                           sizeof last_error, nullptr);
    returned_ = true;
}

ChildProcess::ChildProcess()
    : job_(CreateJobObjectA(nullptr, nullptr)),
      job_port_(CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1)),
      all_ended_(CreateEventA(nullptr, TRUE, FALSE, nullptr))
{
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job_.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);
    // The job's own messages, not a count read now and then, tell when the
    // last of its programs has ended.
    JOBOBJECT_ASSOCIATE_COMPLETION_PORT port{job_.get(), job_port_.get()};
    SetInformationJobObject(job_.get(), JobObjectAssociateCompletionPortInformation, &port, sizeof port);
    job_watcher_ = std::thread([this] { watch_job(); });
}

ChildProcess::~ChildProcess()
{
    end(true);
    if (debugger_.joinable())
        debugger_.join();
    // A message of no job ends the watcher.
    PostQueuedCompletionStatus(job_port_.get(), 0, 0, nullptr);
    job_watcher_.join();
}

void ChildProcess::watch_job()
{
    for (;;) {
        DWORD message = 0;
        ULONG_PTR key = 0;
        OVERLAPPED* detail = nullptr;
        if (!GetQueuedCompletionStatus(job_port_.get(), &message, &key, &detail, INFINITE) || key == 0)
            return;
        if (message == JOB_OBJECT_MSG_ACTIVE_PROCESS_ZERO) {
            SetEvent(all_ended_.get());
        } else if (message == JOB_OBJECT_MSG_NEW_PROCESS) {
            // Opened at once, so that its exit code can be read after it ended.
            JobProgram program;
            program.id = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(detail));
            ScopedHandle handle(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, program.id));
            char path[MAX_PATH] = {};
            DWORD length = MAX_PATH;
            if (!handle)
                program.path = "(ended before it was seen: " + error_text(GetLastError()) + ")";
            else if (QueryFullProcessImageNameA(handle.get(), 0, path, &length))
                program.path.assign(path, length);
            const std::lock_guard<std::mutex> lock(mutex_);
            job_programs_.emplace_back(std::move(handle), program);
        }
    }
}

std::string ChildProcess::programs_of_job() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    std::string text = "the programs of its job:";
    for (const auto& [handle, program] : job_programs_) {
        DWORD code = STILL_ACTIVE;
        if (handle)
            GetExitCodeProcess(handle.get(), &code);
        text += "\n  process " + std::to_string(program.id) + " " + program.path
                + (code == STILL_ACTIVE ? " still runs" : " ended with " + std::to_string(code));
    }
    return job_programs_.empty() ? text + " none seen" : text;
}

bool ChildProcess::create(const std::string& command_line, const std::string& directory, DWORD flags)
{
    started_ = "[" + command_line + "] started in " + (directory.empty() ? "the test's directory" : directory);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION created{};
    failure_.clear();
    for (int attempt = 1;; ++attempt) {
        std::vector<char> command = writable(command_line);
        if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, flags | CREATE_SUSPENDED, nullptr,
                           directory.empty() ? nullptr : directory.c_str(), &startup, &created))
            break;
        const DWORD error = GetLastError();
        failure_ += (failure_.empty() ? started_ : "") + ": CreateProcessA failed, " + error_text(error);
        if (error != start_lost_by_wine || attempt == attempts_at_a_start)
            return false;
        std::fprintf(stderr, "%s; it is started again.\n", failure_.c_str());
    }
    const ScopedHandle thread(created.hThread);
    process_ = ScopedHandle(created.hProcess);
    id_ = created.dwProcessId;
    if (!AssignProcessToJobObject(job_.get(), created.hProcess)) {
        failure_ = started_ + ": AssignProcessToJobObject failed, " + error_text(GetLastError());
        TerminateProcess(created.hProcess, 1);
        return false;
    }
    if (ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
        failure_ = started_ + ": ResumeThread failed, " + error_text(GetLastError());
        TerminateJobObject(job_.get(), 1);
        return false;
    }
    return true;
}

bool ChildProcess::start(const std::string& command_line, const std::string& directory)
{
    return create(command_line, directory, 0);
}

// How the debugger serves the programs: stops and a trace in the first one,
// and as on Windows, every program it starts in turn, held to the rules.
struct ChildProcess::Debugging {
    std::vector<StopAt> stops;
    CallTrace* trace = nullptr;
    bool as_on_windows = false;
    UINT error_mode = 0;
    CallRules rules;
};

bool ChildProcess::start_debugged(const std::string& command_line, const std::string& directory,
                                  std::vector<StopAt> stops)
{
    return start_debugger(command_line, directory, {std::move(stops), nullptr, false, 0, {}});
}

bool ChildProcess::start_traced(const std::string& command_line, const std::string& directory, CallTrace& trace)
{
    return start_debugger(command_line, directory, {{}, &trace, false, 0, {}});
}

bool ChildProcess::start_as_on_windows(const std::string& command_line, const std::string& directory,
                                       UINT error_mode, const CallRules& rules, std::vector<StopAt> stops)
{
    return start_debugger(command_line, directory, {std::move(stops), nullptr, true, error_mode, rules});
}

bool ChildProcess::start_debugger(const std::string& command_line, const std::string& directory,
                                  Debugging debugging)
{
    // Debug events go to the thread that created the program, so that thread
    // creates it and then serves its events until it ends.
    std::promise<bool> started;
    std::future<bool> result = started.get_future();
    debugger_ = std::thread(
        [this, command_line, directory, debugging = std::move(debugging), started = std::move(started)]() mutable {
            debug_loop(command_line, directory, debugging, started);
        });
    return result.get();
}

namespace {
// A trace of its own for a program debugged as on Windows: its calls are held
// to the rules, and it keeps the error mode the program sets and hands on.
std::unique_ptr<CallTrace> trace_as_on_windows(DebuggedProgram& program, const CallRules& rules)
{
    char path[MAX_PATH] = {};
    GetModuleFileNameExA(program.process, static_cast<HMODULE>(program.image_base), path, MAX_PATH);
    std::string name = path;
    name = name.substr(name.find_last_of('\\') + 1);
    std::vector<std::string> functions = rules.functions;
    functions.insert(functions.end(), {"SetErrorMode", "CreateProcessA", "WinExec"});
    return std::make_unique<CallTrace>(
        [&program, &rules, name](const TracedCall& call, StoppedCall& stopped) {
            if (rules.apply)
                rules.apply(name, call, stopped);
            if (stopped.returned())
                return;
            constexpr int creation_flags = 5;
            if (call.function == "SetErrorMode")
                program.error_mode = static_cast<UINT>(stopped.argument(0));
            else if (call.function == "CreateProcessA")
                program.handed_on =
                    (stopped.argument(creation_flags) & CREATE_DEFAULT_ERROR_MODE) ? 0 : program.error_mode;
            else if (call.function == "WinExec")
                program.handed_on = program.error_mode;
        },
        functions);
}
}

void ChildProcess::debug_loop(const std::string& command_line, const std::string& directory,
                              Debugging& debugging, std::promise<bool>& started)
{
    const bool created =
        create(command_line, directory, debugging.as_on_windows ? DEBUG_PROCESS : DEBUG_ONLY_THIS_PROCESS);
    started.set_value(created);
    if (!created)
        return;

    std::vector<ArmedStop> armed;
    for (StopAt& stop : debugging.stops) {
        ArmedStop place;
        place.address = reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleA(stop.module.c_str()), stop.function.c_str()));
        // The function's own DLL, which may not be the one named: an export
        // can be forwarded to another DLL.
        GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<const char*>(place.address), &place.module);
        place.stop = std::move(stop);
        armed.push_back(std::move(place));
    }
    std::map<DWORD, DebuggedProgram> programs;
    int running = 0;
    for (;;) {
        DEBUG_EVENT event{};
        if (!WaitForDebugEvent(&event, INFINITE))
            return;
        // A program the test ended is not touched again (see end()).
        const std::lock_guard<std::mutex> handling(ending_);
        const bool ended = job_ended_ || (first_ended_ && event.dwProcessId == id_);
        DebuggedProgram& program = programs[event.dwProcessId];
        DWORD status = DBG_CONTINUE;
        switch (event.dwDebugEventCode) {
        // Each event hands over the image file's handle; this debugger never reads it.
        case CREATE_PROCESS_DEBUG_EVENT: {
            const ScopedHandle image(event.u.CreateProcessInfo.hFile);
            program.process = event.u.CreateProcessInfo.hProcess;
            program.image_base = event.u.CreateProcessInfo.lpBaseOfImage;
            program.loaded.push_back(program.image_base);
            ++running;
            if (event.dwProcessId == id_) {
                program.armed = std::move(armed);
                program.trace = debugging.trace;
            }
            break;
        }
        case LOAD_DLL_DEBUG_EVENT: {
            const ScopedHandle image(event.u.LoadDll.hFile);
            program.loaded.push_back(event.u.LoadDll.lpBaseOfDll);
            if (program.loader_breakpoint_seen && !ended)
                arm_loaded(program.process, program.armed, program.loaded);
            break;
        }
        case OUTPUT_DEBUG_STRING_EVENT: {
            if (event.dwProcessId != id_ || ended)
                break;
            const std::lock_guard<std::mutex> lock(mutex_);
            debug_output_.push_back(read_debug_string(program.process, event.u.DebugString));
            break;
        }
        case EXCEPTION_DEBUG_EVENT: {
            if (ended)
                break;
            const EXCEPTION_RECORD& record = event.u.Exception.ExceptionRecord;
            const bool trap = record.ExceptionCode == EXCEPTION_SINGLE_STEP
                              || record.ExceptionCode == EXCEPTION_BREAKPOINT;
            if (trap && program.to_rearm != nullptr && event.dwThreadId == program.stepping_thread) {
                write_code_byte(program.process, program.to_rearm->address, 0xCC);
                clear_trap_flag(event.dwThreadId);
                program.to_rearm = nullptr;
            } else if (record.ExceptionCode != EXCEPTION_BREAKPOINT) {
                status = DBG_EXCEPTION_NOT_HANDLED;
            } else if (!program.loader_breakpoint_seen) {
                // The loader's own breakpoint: every import is in place now.
                program.loader_breakpoint_seen = true;
                arm_loaded(program.process, program.armed, program.loaded);
                if (debugging.as_on_windows) {
                    const auto parent = programs.find(parent_id(program.process));
                    program.error_mode = event.dwProcessId == id_ ? debugging.error_mode
                                         : parent != programs.end() ? parent->second.handed_on
                                                                    : 0;
                    if (!start_error_mode(program, event.dwThreadId, program.error_mode))
                        std::fprintf(stderr, "Process %lu could not be started with error mode %u.\n",
                                     event.dwProcessId, program.error_mode);
                    program.own_trace = trace_as_on_windows(program, debugging.rules);
                    program.trace = program.own_trace.get();
                }
                if (program.trace != nullptr)
                    program.trace->attach(program.process, program.image_base);
            } else if (finish_error_mode(program, event.dwThreadId, record.ExceptionAddress)) {
                // The program goes on from its loader's breakpoint, in its error mode.
            } else if (program.trace != nullptr
                       && program.trace->handle_breakpoint(program.process, event.dwThreadId,
                                                           record.ExceptionAddress)) {
                const std::lock_guard<std::mutex> lock(mutex_);
                stopped_ = true;
            } else if (ArmedStop* place = stop_hit(program.armed, record.ExceptionAddress)) {
                write_code_byte(program.process, place->address, place->saved_byte);
                resume_at(program.process, event.dwThreadId, place->address, ++place->calls, place->stop);
                if (place->stop.every_call) {
                    program.to_rearm = place;
                    program.stepping_thread = event.dwThreadId;
                }
                const std::lock_guard<std::mutex> lock(mutex_);
                stopped_ = true;
            }
            break;
        }
        // A program that ended stays listed: one it started may reach its
        // loader's breakpoint only afterwards, and take its error mode then.
        case EXIT_PROCESS_DEBUG_EVENT:
            // Debugged alone, the program started ends the run; as a tree,
            // the last program of it to end. A start Wine lost may tell of
            // its end without its start: only programs seen starting count.
            if (debugging.as_on_windows ? program.process != nullptr && --running == 0
                                        : event.dwProcessId == id_) {
                ContinueDebugEvent(event.dwProcessId, event.dwThreadId, DBG_CONTINUE);
                return;
            }
            break;
        default:
            break;
        }
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
    }
}

void ChildProcess::end_task()
{
    end(false);
}

void ChildProcess::end(bool whole_job)
{
    // Between events: Wine 10 never answers a debugger's write into a
    // program ended while the debugger handled its event, and the debugger
    // then waits for ever.
    const std::lock_guard<std::mutex> between_events(ending_);
    if (whole_job) {
        job_ended_ = true;
        TerminateJobObject(job_.get(), 1);
    } else {
        first_ended_ = true;
        // Task Manager's "End task" ends a program that does not answer with 1.
        TerminateProcess(process_.get(), 1);
    }
}

bool ChildProcess::wait(DWORD timeout_ms)
{
    if (!process_) {
        failure_ = "nothing was started";
        return false;
    }
    if (WaitForSingleObject(process_.get(), stretched(timeout_ms)) == WAIT_OBJECT_0)
        return true;
    failure_ = started_ + ": still running after " + std::to_string(stretched(timeout_ms)) + " ms";
    return false;
}

bool ChildProcess::wait_for_all(DWORD timeout_ms)
{
    if (!process_) {
        failure_ = "nothing was started";
        return false;
    }
    if (WaitForSingleObject(all_ended_.get(), stretched(timeout_ms)) != WAIT_OBJECT_0) {
        failure_ = started_ + ": not all had ended after " + std::to_string(stretched(timeout_ms)) + " ms; "
                   + programs_of_job();
        return false;
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [handle, program] : job_programs_) {
        DWORD code = STILL_ACTIVE;
        if (handle && GetExitCodeProcess(handle.get(), &code) && unrecorded_start(code)) {
            failure_ = started_ + ": the sample program " + program.path + " (process "
                       + std::to_string(program.id) + ") could not record its start, "
                       + error_text(code & unrecorded_start_error_mask);
            return false;
        }
    }
    return true;
}

DWORD ChildProcess::exit_code() const
{
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(process_.get(), &code);
    return code;
}

std::vector<std::string> ChildProcess::debug_output() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return debug_output_;
}

bool ChildProcess::stopped() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return stopped_;
}
