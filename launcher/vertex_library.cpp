#include "vertex_library.h"

#include "binary_file.h"
#include "bounded_format.h"
#include "byte_buffer.h"
#include "file_exists.h"
#include "scoped_win.h"

#include <windows.h>

#include <cstring>

namespace {
constexpr char active_library_name[] = "RVX_87.DLL";
constexpr char old_library_name[] = "RVX_OLD.DLL";
constexpr const char* candidate_library_names[] = {"RVX_SSE.DLL", "RVX_K3D.DLL", "RVX_X87.DLL"};
constexpr char probe_export[] = "vertexf_check_cpu";
// Long enough for a launcher ahead to install the largest build, 32 MiB,
// from a slow disk. A launcher that keeps its turn longer, with a box up,
// is waited for no further.
constexpr DWORD library_turn_wait_ms = 60000;

using CheckCpu = int (*)();

char ascii_upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Whether `text` starts with `name` (upper case), letter case aside.
bool starts_with_name(const char* text, const char* name)
{
    for (std::size_t i = 0; name[i] != '\0'; ++i) {
        if (ascii_upper(text[i]) != name[i])
            return false;
    }
    return true;
}

// Whether the path's file name is `name` (upper case), letter case aside.
bool path_names_file(const char* path, std::size_t length, const char* name)
{
    const std::size_t name_length = std::strlen(name);
    if (length < name_length || !starts_with_name(path + length - name_length, name))
        return false;
    const std::size_t directory_length = length - name_length;
    return directory_length == 0 || path[directory_length - 1] == '\\' || path[directory_length - 1] == '/';
}

// Loads a library by its file name and tells the module's full path. A
// module whose path names another file, even the launcher itself, counts as
// not loaded: the launcher renames and overwrites only its own libraries.
// False when a module loaded but GetModuleFileNameA cannot give its path whole.
bool load_named_library(const char* name, LoadedLibrary& library, char (&path)[MAX_PATH])
{
    library = LoadedLibrary(LoadLibraryA(name));
    if (!library)
        return true;
    const DWORD length = GetModuleFileNameA(library.get(), path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return false;
    if (!path_names_file(path, length, name))
        library.reset();
    return true;
}

// Where the game finds its library: the file the loader would take, or the
// bare name in the current directory when none loads.
bool locate_active_library(char (&path)[MAX_PATH])
{
    LoadedLibrary active;
    if (!load_named_library(active_library_name, active, path))
        return false;
    if (!active)
        format_text(path, sizeof path, "%s", active_library_name);
    return true;
}

// The first candidate whose own check accepts this processor, still loaded,
// with its path. Each rejected one is freed before the next is tried.
LoadedLibrary load_accepting_candidate(char (&path)[MAX_PATH])
{
    for (const char* candidate : candidate_library_names) {
        LoadedLibrary library;
        if (!load_named_library(candidate, library, path))
            break;
        if (!library)
            continue;
        const auto check = reinterpret_cast<CheckCpu>(
            reinterpret_cast<void*>(GetProcAddress(library.get(), probe_export)));
        if (check != nullptr && check() != 0)
            return library;
    }
    return LoadedLibrary();
}

// Opens a library file and tells its size. 0xFFFFFFFF is also the low half
// of a real size (4 GiB - 1 bytes): only the error code says the size is
// unknown. A file that can't be opened ends the process with a report.
bool open_library(const char* path, BinaryFile& file, std::uint32_t& size)
{
    if (!file.open_for_reading(path))
        return false;
    SetLastError(NO_ERROR);
    size = file.size();
    return GetLastError() == NO_ERROR;
}

// Reads `size` bytes whole into a new block; `content` stays empty when no
// block can be had, and the result is false after a read the player gave up on.
bool read_library(BinaryFile& file, std::uint32_t size, ByteBuffer& content)
{
    ByteBuffer block(size);
    if (size != 0 && block.data == nullptr)
        return false;
    const bool complete = size == 0 || file.read(block.data, size);
    content = std::move(block);
    return complete;
}

enum class Comparison { same, different, unknown };

// Whether the active library already holds the chosen build's bytes. Files of
// different sizes differ without being read. Unknown when a size can't be
// told or no block can be had for a file.
Comparison compare_libraries(const char* active_path, const char* chosen_path)
{
    BinaryFile active_file;
    BinaryFile chosen_file;
    std::uint32_t active_size = 0;
    std::uint32_t chosen_size = 0;
    if (!open_library(active_path, active_file, active_size)
        || !open_library(chosen_path, chosen_file, chosen_size))
        return Comparison::unknown;
    if (active_size != chosen_size)
        return Comparison::different;
    ByteBuffer active;
    ByteBuffer chosen;
    const bool active_complete = read_library(active_file, active_size, active);
    const bool chosen_complete = read_library(chosen_file, chosen_size, chosen);
    if (active_size != 0 && (active.data == nullptr || chosen.data == nullptr))
        return Comparison::unknown;
    if (!active_complete || !chosen_complete)
        return Comparison::different;
    return active_size == 0 || std::memcmp(active.data, chosen.data, active_size) == 0
               ? Comparison::same
               : Comparison::different;
}

// Builds copied from a CD are read-only, and a copy takes over the
// attribute: a library the launcher installed must stay replaceable, and its
// old copy deletable, or the next build could never take its place.
void make_writable(const char* path)
{
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
        SetFileAttributesA(path, attributes & ~FILE_ATTRIBUTE_READONLY);
}

// Deletes one of the launcher's own files, read-only or not.
void remove_file(const char* path)
{
    make_writable(path);
    DeleteFileA(path);
}

// Whether the copy holds as many bytes as the build. Wine ends a copy whose
// read of the build fails part-way (a bad sector, a dropped network drive)
// with success, leaving the copy cut short.
bool copied_whole(const char* from, const char* to)
{
    std::uint64_t build_size = 0;
    std::uint64_t copy_size = 0;
    return listed_file_size(from, build_size) && listed_file_size(to, copy_size)
           && copy_size == build_size;
}

enum class CopyTarget { new_file, replaced_file };

// A copy that failed may have left part of the file behind (a full disk, a
// failed read): that part never stays under the library's name. A copy to a
// new file that finds one there has written nothing, so that file stays.
bool copy_library(const char* from, const char* to, CopyTarget target)
{
    const bool copied = CopyFileA(from, to, target == CopyTarget::new_file) != FALSE;
    if (copied && copied_whole(from, to)) {
        make_writable(to);
        return true;
    }
    const DWORD error = copied ? NO_ERROR : GetLastError();
    const bool found_a_file = target == CopyTarget::new_file
                              && (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS);
    if (!found_a_file)
        remove_file(to);
    return false;
}

// Sets the active library aside and copies the chosen build in its place.
// When the copy fails the previous library goes back, replacing whatever the
// copy left, so the game never starts without its library or with a broken
// one. A failed copy leaves nothing behind, so what goes back is always whole.
bool replace_active_library(const char* active_path, const char* chosen_path)
{
    // The bare name, in the current directory, not the old-copy path beside
    // the library: started by the settings tool the two name the same file;
    // started elsewhere, an RVX_OLD.DLL already in the current directory
    // makes the rename fail and leaves a library found elsewhere alone.
    if (!MoveFileA(active_path, old_library_name))
        return false;
    if (copy_library(chosen_path, active_path, CopyTarget::replaced_file))
        return true;
    // A drive that fails every call leaves the library set aside: the game
    // would start without it, so the player is told which file is missing.
    if (!MoveFileA(old_library_name, active_path))
        file_failure::open_failed(active_path);
    return false;
}
}

void old_copy_path(const char* active_path, char* out, std::size_t capacity)
{
    const std::size_t name_length = sizeof active_library_name - 1;
    const std::size_t length = std::strlen(active_path);
    std::size_t kept = 0;
    for (std::size_t start = length >= name_length ? length - name_length + 1 : 0; start-- > 0;) {
        if (starts_with_name(active_path + start, active_library_name)) {
            kept = start;
            break;
        }
    }
    format_text(out, capacity, "%.*s%s", static_cast<int>(kept), active_path, old_library_name);
}

int select_vertex_library()
{
    // A launcher that copies or compares holds the library open, and another
    // one's open of it would fail: a double click starts two at once.
    const NamedMutexTurn turn(library_turn_name, library_turn_wait_ms);
    const QuietLibraryLoading quiet;
    char active_path[MAX_PATH];
    if (!locate_active_library(active_path))
        return 1;
    char old_copy[MAX_PATH + 1];
    old_copy_path(active_path, old_copy, sizeof old_copy);
    remove_file(old_copy);

    char chosen_path[MAX_PATH];
    if (!load_accepting_candidate(chosen_path))
        return 1;

    // A failed copy shows up when the active file is opened below. Should
    // the library be there after all, the copy leaves it alone, and it is
    // set aside like any other below.
    if (!file_exists(active_path))
        copy_library(chosen_path, active_path, CopyTarget::new_file);

    switch (compare_libraries(active_path, chosen_path)) {
    case Comparison::same:
        return 0;
    case Comparison::different:
        return replace_active_library(active_path, chosen_path) ? 0 : 1;
    case Comparison::unknown:
        break;
    }
    return 1;
}
