#include "call_trace.h"

#include "scoped_win.h"

#include <psapi.h>

#include <algorithm>
#include <cstring>

namespace {
// Each trampoline: int3, then jmp through the pointer stored after it.
constexpr std::size_t trampoline_size = 16;
// At 16 bytes each they take up 64 KiB.
constexpr std::size_t trampoline_capacity = 4096;
// The breakpoint takes 1 byte and the jump 6, so 8 is the first aligned place after them, and
// leaves room for a pointer of either width.
constexpr std::size_t target_offset = 8;

// A read that got fewer bytes than the value holds counts as failed.
template <typename Value>
bool read_value(HANDLE process, ULONG_PTR address, Value& value)
{
    SIZE_T got = 0;
    return ReadProcessMemory(process, reinterpret_cast<const void*>(address), &value, sizeof value, &got)
           && got == sizeof value;
}

// The program's image as its loader left it, copied at once: every read
// from the program is a round trip through the Wine server, and its import
// table would take hundreds.
class LoadedImage {
public:
    LoadedImage(HANDLE process, ULONG_PTR base)
    {
        IMAGE_DOS_HEADER dos{};
        IMAGE_NT_HEADERS headers{};
        if (!read_value(process, base, dos) || !read_value(process, base + dos.e_lfanew, headers))
            return;
        bytes_.assign(headers.OptionalHeader.SizeOfImage, 0);
        if (ReadProcessMemory(process, reinterpret_cast<const void*>(base), bytes_.data(), bytes_.size(), nullptr))
            return;
        // A page the loader left unreadable stays zero: it holds no table.
        for (std::size_t page = 0; page < bytes_.size(); page += page_size) {
            const std::size_t count = std::min(page_size, bytes_.size() - page);
            ReadProcessMemory(process, reinterpret_cast<const void*>(base + page), &bytes_[page], count, nullptr);
        }
    }
    std::size_t size() const { return bytes_.size(); }
    template <typename Value>
    bool read(ULONG_PTR offset, Value& value) const
    {
        if (offset > bytes_.size() || bytes_.size() - offset < sizeof value)
            return false;
        std::memcpy(&value, &bytes_[offset], sizeof value);
        return true;
    }
    std::string text(ULONG_PTR offset) const
    {
        if (offset >= bytes_.size())
            return {};
        const char* start = reinterpret_cast<const char*>(&bytes_[offset]);
        return std::string(start, strnlen(start, bytes_.size() - offset));
    }

private:
    static constexpr std::size_t page_size = 4096;
    std::vector<unsigned char> bytes_;
};

// Writes into memory the program may have made read-only (its import table).
bool write_memory(HANDLE process, ULONG_PTR address, const void* bytes, std::size_t count)
{
    void* place = reinterpret_cast<void*>(address);
    DWORD protection = 0;
    const bool writable = VirtualProtectEx(process, place, count, PAGE_READWRITE, &protection);
    SIZE_T written = 0;
    const bool ok = WriteProcessMemory(process, place, bytes, count, &written) && written == count;
    // The old protection is put back only where the change succeeded, since otherwise none was
    // stored.
    if (writable)
        VirtualProtectEx(process, place, count, protection, &protection);
    return ok;
}

// Returns a reference, so that assigning to it changes the saved registers. The width decides
// which register that is.
ULONG_PTR& instruction_pointer(CONTEXT& context)
{
#ifdef _WIN64
    return reinterpret_cast<ULONG_PTR&>(context.Rip);
#else
    return reinterpret_cast<ULONG_PTR&>(context.Eip);
#endif
}

ULONG_PTR& result_register(CONTEXT& context)
{
#ifdef _WIN64
    return reinterpret_cast<ULONG_PTR&>(context.Rax);
#else
    return reinterpret_cast<ULONG_PTR&>(context.Eax);
#endif
}

ULONG_PTR stack_pointer(const CONTEXT& context)
{
#ifdef _WIN64
    return context.Rsp;
#else
    return context.Esp;
#endif
}

// The function whose result is the Direct3D object, and the name its
// methods share.
constexpr char object_creator[] = "Direct3DCreate9";
constexpr char object_interface[] = "IDirect3D9::";

// The Direct3D object's methods that the programs call, and its Release,
// by their place in its method table (d3d9.h's order of IDirect3D9).
constexpr struct {
    std::size_t slot;
    const char* name;
} object_methods[] = {
    {2, "IDirect3D9::Release"},
    {6, "IDirect3D9::GetAdapterModeCount"},
    {7, "IDirect3D9::EnumAdapterModes"},
    {9, "IDirect3D9::CheckDeviceType"},
    {10, "IDirect3D9::CheckDeviceFormat"},
    {12, "IDirect3D9::CheckDepthStencilMatch"},
};

// The messages the programs send, by name.
constexpr struct {
    UINT message;
    const char* name;
} message_names[] = {
    {WM_SETICON, "WM_SETICON"},         {CB_ADDSTRING, "CB_ADDSTRING"},
    {CB_DELETESTRING, "CB_DELETESTRING"}, {CB_GETCOUNT, "CB_GETCOUNT"},
    {CB_GETCURSEL, "CB_GETCURSEL"},     {CB_SETCURSEL, "CB_SETCURSEL"},
    {CB_GETITEMDATA, "CB_GETITEMDATA"}, {CB_SETITEMDATA, "CB_SETITEMDATA"},
};

// A message sent is named with its message, as each message fails in a way
// of its own; any other call by its function alone.
std::string call_name(const std::string& function, const StoppedCall& stopped)
{
    if (function != "SendMessageA")
        return function;
    const ULONG_PTR message = stopped.argument(1);
    for (const auto& known : message_names) {
        if (message == known.message)
            return function + "(" + known.name + ")";
    }
    return function + "(" + std::to_string(message) + ")";
}

// Whether the module is one of the system's: it lies in the Windows directory.
bool system_module(HANDLE process, ULONG_PTR module)
{
    char path[MAX_PATH] = {};
    char windows[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameExA(process, reinterpret_cast<HMODULE>(module), path, MAX_PATH);
    const UINT windows_length = GetSystemWindowsDirectoryA(windows, MAX_PATH);
    // The separator is tested because a prefix alone would let "C:\WindowsOld" pass for
    // "C:\Windows". Case is ignored, and a path that filled the buffer is refused as possibly cut.
    return length > 0 && length < MAX_PATH && windows_length > 0 && windows_length < MAX_PATH
           && _strnicmp(path, windows, windows_length) == 0 && path[windows_length] == '\\';
}
}

const std::vector<std::string>& program_start_functions()
{
    static const std::vector<std::string> functions = {"WinExec", "CreateProcessA", "ShellExecuteA"};
    return functions;
}

bool CallTrace::start_lost() const
{
    const auto& starts = program_start_functions();
    for (const TracedCall& call : calls()) {
        // last_error means something only for a call whose return was recorded, so the flag is
        // tested first.
        if (call.returned && call.last_error == start_lost_by_wine
            && std::find(starts.begin(), starts.end(), call.function) != starts.end())
            return true;
    }
    return false;
}

bool CallTrace::traces(const std::string& function) const
{
    if (function.empty())
        return false;
    // A message is traced through the function that sends it, and a method
    // through the function that creates its object.
    return functions_.empty() || std::any_of(functions_.begin(), functions_.end(), [&](const std::string& traced) {
               return traced == function || traced.rfind(function + "(", 0) == 0
                      || (function == object_creator && traced.rfind(object_interface, 0) == 0);
           });
}

std::vector<TracedCall> CallTrace::calls() const
{
    // The caller gets a copy, so it can walk through the calls while new ones are being added.
    const std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

// A start that failed for want of memory reads "WinExec returned 0, last error 8".
std::string CallTrace::program_starts() const
{
    const auto& starts = program_start_functions();
    std::string text;
    for (const TracedCall& call : calls()) {
        if (std::find(starts.begin(), starts.end(), call.function) == starts.end())
            continue;
        text += (text.empty() ? "" : "; ") + call.function;
        text += call.returned ? " returned " + std::to_string(call.result) + ", last error "
                                    + std::to_string(call.last_error)
                              : " made no return the trace saw";
    }
    return text.empty() ? "no program start was traced" : text;
}

ULONG_PTR CallTrace::make_trampoline(HANDLE process, const std::string& function, ULONG_PTR target)
{
    // One trampoline serves each target address, so two import slots for the same function share
    // it.
    const auto known = trampoline_of_target_.find(target);
    if (known != trampoline_of_target_.end())
        return known->second;
    // When the room is used up, the function's own address is returned: the program still works,
    // but these calls go unseen.
    if (trampolines_.size() == trampoline_capacity)
        return target;
    const ULONG_PTR address = code_ + trampolines_.size() * trampoline_size;
    unsigned char code[trampoline_size] = {0xCC, 0xFF, 0x25};
#ifdef _WIN64
    // In 64-bit code the jump finds its pointer relative to the next instruction, 7 bytes in, so
    // the displacement is 8 - 7 = 1. In 32-bit code the same bytes take an absolute address.
    const DWORD displacement = target_offset - 7;
#else
    const DWORD displacement = static_cast<DWORD>(address + target_offset);
#endif
    std::memcpy(code + 3, &displacement, sizeof displacement);
    std::memcpy(code + target_offset, &target, sizeof target);
    if (!write_memory(process, address, code, sizeof code))
        return target;
    FlushInstructionCache(process, reinterpret_cast<void*>(address), sizeof code);
    // Added only once the code is in place, and in address order, because handle_breakpoint works
    // out the index from the address.
    trampolines_.push_back({function, address});
    trampoline_of_target_[target] = address;
    return address;
}

// Points every slot of the program's import table to a trampoline.
void CallTrace::hook_imports(HANDLE process)
{
    const LoadedImage image(process, image_base_);
    IMAGE_DOS_HEADER dos{};
    IMAGE_NT_HEADERS headers{};
    if (!image.read(0, dos) || !image.read(dos.e_lfanew, headers))
        return;
    image_size_ = image.size();
    const IMAGE_DATA_DIRECTORY imports = headers.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (ULONG_PTR entry = imports.VirtualAddress; imports.VirtualAddress != 0;
         entry += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        IMAGE_IMPORT_DESCRIPTOR dll{};
        if (!image.read(entry, dll) || dll.Name == 0)
            return;
        for (ULONG_PTR slot = 0;; ++slot) {
            const ULONG_PTR offset = slot * sizeof(ULONG_PTR);
            ULONG_PTR name_entry = 0;
            ULONG_PTR target = 0;
            if (!image.read(dll.OriginalFirstThunk + offset, name_entry) || name_entry == 0
                || !image.read(dll.FirstThunk + offset, target))
                break;
            const std::string function = IMAGE_SNAP_BY_ORDINAL(name_entry)
                                             ? "#" + std::to_string(IMAGE_ORDINAL(name_entry))
                                             : image.text(name_entry + sizeof(WORD));
            if (!traces(function))
                continue;
            const ULONG_PTR trampoline = make_trampoline(process, function, target);
            write_memory(process, image_base_ + dll.FirstThunk + offset, &trampoline, sizeof trampoline);
        }
    }
}

// Points the slots of the object's method table to trampolines. The table
// lies in the runtime's memory and serves every such object: a slot already
// pointed to a trampoline is left as it is.
void CallTrace::hook_object(HANDLE process, ULONG_PTR object)
{
    ULONG_PTR table = 0;
    if (!read_value(process, object, table))
        return;
    const ULONG_PTR code_end = code_ + trampoline_capacity * trampoline_size;
    for (const auto& method : object_methods) {
        const ULONG_PTR slot = table + method.slot * sizeof(ULONG_PTR);
        ULONG_PTR target = 0;
        if (!traces(method.name) || !read_value(process, slot, target) || (target >= code_ && target < code_end))
            continue;
        const ULONG_PTR trampoline = make_trampoline(process, method.name, target);
        write_memory(process, slot, &trampoline, sizeof trampoline);
    }
}

void CallTrace::attach(HANDLE process, void* image_base)
{
    image_base_ = reinterpret_cast<ULONG_PTR>(image_base);
    code_ = reinterpret_cast<ULONG_PTR>(VirtualAllocEx(process, nullptr, trampoline_capacity * trampoline_size,
                                                       MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE));
    // Without memory for the trampolines nothing is changed and the program runs untraced.
    if (code_ != 0)
        hook_imports(process);
}

// A trampoline's breakpoint: the call is counted and handed to the action;
// unless that ended it, the program goes on to the function's jump.
void CallTrace::enter(HANDLE process, HANDLE thread, CONTEXT& context, std::size_t index)
{
    const Trampoline& trampoline = trampolines_[index];
    ULONG_PTR return_address = 0;
    read_value(process, stack_pointer(context), return_address);
    const ULONG_PTR site = return_address - image_base_;
    instruction_pointer(context) = trampoline.address + 1;
    if (site >= image_size_)
        return;
    const std::string function = call_name(trampoline.function, StoppedCall(process, thread, context, 0));
    const TracedCall call{function, site, ++counts_[{function, site}]};
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back(call);
    }
    StoppedCall stopped(process, thread, context, call.number);
    if (action_)
        action_(call, stopped);
    const auto& starts = program_start_functions();
    const bool lookup = call.function == "GetProcAddress";
    const bool creates_object = call.function == object_creator;
    if (stopped.returned()) {
        const std::lock_guard<std::mutex> lock(mutex_);
        calls_.back().returned = true;
        calls_.back().result = result_register(context);
        calls_.back().last_error = last_error_of(process, thread);
    }
    if (stopped.returned() || return_pending_
        || (!lookup && !creates_object && std::find(starts.begin(), starts.end(), call.function) == starts.end()))
        return;
    // A function found by name is traced too: its address is swapped for a
    // trampoline's on the way back. A value this small is an ordinal, not a
    // name. So are the methods of a Direct3D object made.
    const std::string name = lookup && stopped.argument(1) > 0xFFFF ? stopped.text_argument(1) : std::string();
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        pending_ = {calls_.size() - 1, return_address, stopped.argument(0), name, creates_object, 0};
    }
    if (read_value(process, return_address, pending_.saved_byte)
        && write_code_byte(process, reinterpret_cast<void*>(return_address), 0xCC))
        return_pending_ = true;
}

void CallTrace::leave(HANDLE process, HANDLE thread, CONTEXT& context)
{
    write_code_byte(process, reinterpret_cast<void*>(pending_.return_address), pending_.saved_byte);
    return_pending_ = false;
    instruction_pointer(context) = pending_.return_address;
    ULONG_PTR& result = result_register(context);
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        TracedCall& call = calls_[pending_.call];
        call.returned = true;
        call.result = result;
        call.last_error = last_error_of(process, thread);
    }
    if (result != 0 && pending_.creates_object)
        hook_object(process, result);
    else if (result != 0 && !pending_.function.empty() && traces(pending_.function)
             && system_module(process, pending_.module))
        result = make_trampoline(process, pending_.function, result);
}

// Returns false for a breakpoint that belongs to neither a trampoline nor an awaited return, and
// leaves the thread untouched.
bool CallTrace::handle_breakpoint(HANDLE process, DWORD thread_id, const void* address)
{
    const auto at = reinterpret_cast<ULONG_PTR>(address);
    // Under CPU emulation a breakpoint is reported one byte past its int3.
    const bool in_code = code_ != 0 && at >= code_ && at < code_ + trampolines_.size() * trampoline_size
                         && (at - code_) % trampoline_size <= 1;
    const bool at_return = return_pending_ && (at == pending_.return_address || at == pending_.return_address + 1);
    if (!in_code && !at_return)
        return false;
    const ScopedHandle thread(OpenThread(THREAD_GET_CONTEXT | THREAD_SET_CONTEXT | THREAD_QUERY_INFORMATION,
                                         FALSE, thread_id));
    CONTEXT context{};
    context.ContextFlags = CONTEXT_FULL;
    GetThreadContext(thread.get(), &context);
    // The division drops the possible extra byte: an offset of 32 or 33 both give trampoline 2.
    if (in_code)
        enter(process, thread.get(), context, (at - code_) / trampoline_size);
    else
        leave(process, thread.get(), context);
    // Without this the thread would resume with its old registers, and neither the skipped
    // breakpoint nor a changed result would reach it.
    SetThreadContext(thread.get(), &context);
    return true;
}
