#include "vertex_library.h"

#include "binary_file.h"
#include "byte_buffer.h"
#include "file_exists.h"
#include "scoped_win.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {
constexpr char active_library_name[] = "RVX_87.DLL";
constexpr char old_library_name[] = "RVX_OLD.DLL";
constexpr const char* candidate_library_names[] = {"RVX_SSE.DLL", "RVX_K3D.DLL", "RVX_X87.DLL"};
constexpr char probe_export[] = "vertexf_check_cpu";

using CheckCpu = int (*)();

char ascii_upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool names_active_library(const char* text)
{
    for (std::size_t i = 0; active_library_name[i] != '\0'; ++i) {
        if (ascii_upper(text[i]) != active_library_name[i])
            return false;
    }
    return true;
}

// The module's full path; false when GetModuleFileNameA would cut it off.
bool module_path(HMODULE module, char (&path)[MAX_PATH])
{
    const DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
    return length != 0 && length < MAX_PATH;
}

// Where the game finds its library: the file the loader would take, or the
// bare name in the current directory when none loads.
bool locate_active_library(char (&path)[MAX_PATH])
{
    const LoadedLibrary active(LoadLibraryA(active_library_name));
    if (!active) {
        std::snprintf(path, sizeof path, "%s", active_library_name);
        return true;
    }
    return module_path(active.get(), path);
}

// The first candidate whose own check accepts this processor, still loaded.
// Each rejected one is freed before the next is tried.
LoadedLibrary load_accepting_candidate()
{
    for (const char* candidate : candidate_library_names) {
        LoadedLibrary library(LoadLibraryA(candidate));
        if (!library)
            continue;
        const auto check = reinterpret_cast<CheckCpu>(
            reinterpret_cast<void*>(GetProcAddress(library.get(), probe_export)));
        if (check != nullptr && check() != 0)
            return library;
    }
    return LoadedLibrary();
}

// Reads a library file whole. False when its size can't be told or no block
// can be had for it; `complete` is false after a read the player gave up on.
// A file that can't be opened ends the process with a report.
bool read_library(const char* path, ByteBuffer& content, bool& complete)
{
    BinaryFile file;
    if (!file.open_for_reading(path))
        return false;
    const std::uint32_t size = file.size();
    if (size == INVALID_FILE_SIZE)
        return false;
    ByteBuffer block(size);
    if (size != 0 && block.data == nullptr)
        return false;
    complete = size == 0 || file.read(block.data, size);
    content = std::move(block);
    return true;
}

bool same_bytes(const ByteBuffer& first, const ByteBuffer& second)
{
    return first.size == second.size
           && (first.size == 0 || std::memcmp(first.data, second.data, first.size) == 0);
}

// Sets the active library aside and copies the chosen build in its place.
// When the copy fails the previous library goes back, replacing whatever the
// copy left, so the game never starts without its library or with a broken one.
bool replace_active_library(const char* active_path, const char* chosen_path)
{
    if (!MoveFileA(active_path, old_library_name))
        return false;
    if (CopyFileA(chosen_path, active_path, FALSE))
        return true;
    DeleteFileA(active_path);
    MoveFileA(old_library_name, active_path);
    return false;
}
}

void old_copy_path(const char* active_path, char* out, std::size_t capacity)
{
    const std::size_t name_length = sizeof active_library_name - 1;
    const std::size_t length = std::strlen(active_path);
    std::size_t kept = 0;
    for (std::size_t start = length >= name_length ? length - name_length + 1 : 0; start-- > 0;) {
        if (names_active_library(active_path + start)) {
            kept = start;
            break;
        }
    }
    std::snprintf(out, capacity, "%.*s%s", static_cast<int>(kept), active_path, old_library_name);
}

int select_vertex_library()
{
    char active_path[MAX_PATH];
    if (!locate_active_library(active_path))
        return 1;
    char old_copy[MAX_PATH + 1];
    old_copy_path(active_path, old_copy, sizeof old_copy);
    DeleteFileA(old_copy);

    char chosen_path[MAX_PATH];
    {
        const LoadedLibrary chosen = load_accepting_candidate();
        if (!chosen || !module_path(chosen.get(), chosen_path))
            return 1;
    }

    // A failed copy shows up when the active file is opened below.
    if (!file_exists(active_path))
        CopyFileA(chosen_path, active_path, FALSE);

    ByteBuffer active;
    ByteBuffer chosen;
    bool active_complete = false;
    bool chosen_complete = false;
    if (!read_library(active_path, active, active_complete)
        || !read_library(chosen_path, chosen, chosen_complete))
        return 1;
    if (active_complete && chosen_complete && same_bytes(active, chosen))
        return 0;
    return replace_active_library(active_path, chosen_path) ? 0 : 1;
}
