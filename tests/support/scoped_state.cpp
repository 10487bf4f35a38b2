#include "scoped_state.h"

namespace {
ScopedHandle hold_shared(const std::string& path, DWORD access, DWORD sharing)
{
    return ScopedHandle(CreateFileA(path.c_str(), access, sharing, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
}
}

ScopedHandle hold_exclusively(const std::string& path)
{
    return hold_shared(path, GENERIC_READ, 0);
}

ScopedHandle hold_for_reading(const std::string& path)
{
    return hold_shared(path, GENERIC_READ, FILE_SHARE_READ);
}

ScopedHandle hold_for_writing(const std::string& path)
{
    // A reader that opens the file meanwhile must itself share writing, since this hold has write
    // access; otherwise its open fails.
    return hold_shared(path, GENERIC_WRITE, FILE_SHARE_READ);
}

ScopedEnvironment::ScopedEnvironment(std::string name, const std::string& value)
    : name_(std::move(name))
{
    char previous[32768];
    const DWORD length = GetEnvironmentVariableA(name_.c_str(), previous, sizeof previous);
    // With too small a buffer the call returns the size needed and not a copied length, so only a
    // length below the buffer's size has text behind it.
    had_previous_ = length > 0 && length < sizeof previous;
    if (had_previous_)
        previous_.assign(previous, length);
    SetEnvironmentVariableA(name_.c_str(), value.c_str());
}

ScopedEnvironment::~ScopedEnvironment()
{
    // A null value deletes the variable, which undoes the setting when no previous value was kept.
    SetEnvironmentVariableA(name_.c_str(), had_previous_ ? previous_.c_str() : nullptr);
}

ScopedCurrentDirectory::ScopedCurrentDirectory(const std::string& directory)
{
    GetCurrentDirectoryA(MAX_PATH, previous_);
    SetCurrentDirectoryA(directory.c_str());
}

ScopedCurrentDirectory::~ScopedCurrentDirectory()
{
    SetCurrentDirectoryA(previous_);
}

namespace {
std::string aside_path(const std::string& path)
{
    return path + ".aside";
}
}

void put_back_left_aside(const std::string& path)
{
    const std::string aside = aside_path(path);
    if (GetFileAttributesA(aside.c_str()) != INVALID_FILE_ATTRIBUTES)
        MoveFileExA(aside.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

ScopedFileAside::ScopedFileAside(std::string path)
    : path_(std::move(path)), aside_(aside_path(path_)), moved_(false)
{
    put_back_left_aside(path_);
    moved_ = MoveFileExA(path_.c_str(), aside_.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
}

ScopedFileAside::~ScopedFileAside()
{
    if (moved_)
        MoveFileExA(aside_.c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING);
}

ScopedWorkArea::ScopedWorkArea(RECT work_area)
{
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &previous_, 0);
    SystemParametersInfoA(SPI_SETWORKAREA, 0, &work_area, 0);
}

ScopedWorkArea::~ScopedWorkArea()
{
    SystemParametersInfoA(SPI_SETWORKAREA, 0, &previous_, 0);
}

ThreadWindow::ThreadWindow()
    : window(CreateWindowExA(0, "STATIC", "thread window", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 100, 100,
                             nullptr, nullptr, nullptr, nullptr))
{
}

ThreadWindow::~ThreadWindow()
{
    // Only the thread that created a window can destroy it, so the object must go on the thread
    // that made it.
    DestroyWindow(window);
}
