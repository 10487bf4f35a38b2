#pragma once

#include <windows.h>

#include <utility>

// The small owners of what the programs and their tests open: each holds one
// system object and releases it when it goes. Movable, never copied.
template <typename Handle, typename Traits>
class ScopedObject {
public:
    ScopedObject() = default;
    explicit ScopedObject(Handle handle) : handle_(handle) {}
    ScopedObject(ScopedObject&& other) noexcept : handle_(std::exchange(other.handle_, Traits::none())) {}
    ScopedObject& operator=(ScopedObject&& other) noexcept
    {
        std::swap(handle_, other.handle_);
        return *this;
    }
    ScopedObject(const ScopedObject&) = delete;
    ScopedObject& operator=(const ScopedObject&) = delete;
    ~ScopedObject() { reset(); }

    explicit operator bool() const { return Traits::valid(handle_); }
    Handle get() const { return handle_; }
    // Where an opening call stores a new object, after releasing the old one.
    Handle* receive()
    {
        reset();
        return &handle_;
    }
    void reset()
    {
        if (Traits::valid(handle_))
            Traits::release(handle_);
        handle_ = Traits::none();
    }

private:
    Handle handle_ = Traits::none();
};

// A kernel handle: files, processes, threads, jobs. Calls disagree on what
// "no handle" is, so null and INVALID_HANDLE_VALUE both mean none.
struct KernelHandleTraits {
    static HANDLE none() { return nullptr; }
    static bool valid(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
    static void release(HANDLE handle) { CloseHandle(handle); }
};
using ScopedHandle = ScopedObject<HANDLE, KernelHandleTraits>;

struct RegistryKeyTraits {
    static HKEY none() { return nullptr; }
    static bool valid(HKEY key) { return key != nullptr; }
    static void release(HKEY key) { RegCloseKey(key); }
};
using ScopedRegKey = ScopedObject<HKEY, RegistryKeyTraits>;

// A search of FindFirstFileA.
struct FindHandleTraits {
    static HANDLE none() { return INVALID_HANDLE_VALUE; }
    static bool valid(HANDLE handle) { return handle != INVALID_HANDLE_VALUE; }
    static void release(HANDLE handle) { FindClose(handle); }
};
using ScopedFindHandle = ScopedObject<HANDLE, FindHandleTraits>;

// A module loaded with LoadLibraryA.
struct LoadedLibraryTraits {
    static HMODULE none() { return nullptr; }
    static bool valid(HMODULE module) { return module != nullptr; }
    static void release(HMODULE module) { FreeLibrary(module); }
};
using LoadedLibrary = ScopedObject<HMODULE, LoadedLibraryTraits>;

// A window of the calling thread.
struct WindowTraits {
    static HWND none() { return nullptr; }
    static bool valid(HWND window) { return window != nullptr; }
    static void release(HWND window) { DestroyWindow(window); }
};
using ScopedWindow = ScopedObject<HWND, WindowTraits>;

// Holds a named mutex for as long as it lives, so that programs started at
// the same time take their turns: waits at most `wait_ms` for it. A mutex
// whose holder ended without letting go is held all the same. When the mutex
// cannot be made or waited for, nothing is held and the caller goes on as
// it would alone.
class NamedMutexTurn {
public:
    NamedMutexTurn(const char* name, DWORD wait_ms) : mutex_(CreateMutexA(nullptr, FALSE, name))
    {
        if (!mutex_)
            return;
        const DWORD waited = WaitForSingleObject(mutex_.get(), wait_ms);
        held_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
    }
    ~NamedMutexTurn()
    {
        if (held_)
            ReleaseMutex(mutex_.get());
    }
    NamedMutexTurn(const NamedMutexTurn&) = delete;
    NamedMutexTurn& operator=(const NamedMutexTurn&) = delete;

private:
    ScopedHandle mutex_;
    bool held_ = false;
};

// Keeps the system's error boxes away while libraries are loaded that a
// player's disk may have damaged, or whose dependencies are missing: such a
// library simply does not load. The previous error mode comes back when the
// object goes; Windows hands it on to the programs started afterwards.
class QuietLibraryLoading {
public:
    QuietLibraryLoading() : previous_(SetErrorMode(SEM_FAILCRITICALERRORS))
    {
        SetErrorMode(previous_ | SEM_FAILCRITICALERRORS);
    }
    ~QuietLibraryLoading() { SetErrorMode(previous_); }
    QuietLibraryLoading(const QuietLibraryLoading&) = delete;
    QuietLibraryLoading& operator=(const QuietLibraryLoading&) = delete;

private:
    UINT previous_;
};
