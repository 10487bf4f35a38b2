// The launcher's second baseline: the file work its design cannot avoid, with
// no library loaded. Both libraries beside the program are read whole (one
// block and one read each) and compared; when the active one is missing the
// chosen one is copied in first, and when the two differ the active one is
// set aside and replaced, as the launcher does. Then the game starts as the
// launcher starts it. Exit code 1 when a library can't be read; why is then
// in bench_read_compare.failed beside the program.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
// A whole file in a block of its own size, freed by its owner.
struct Contents {
    unsigned char* data = nullptr;
    DWORD size = 0;
};

// The file's path beside this program; false when it does not fit.
bool beside_program(const char* name, char (&path)[MAX_PATH])
{
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return false;
    char* slash = std::strrchr(path, '\\');
    const std::size_t kept = slash != nullptr ? static_cast<std::size_t>(slash - path + 1) : 0;
    if (kept + std::strlen(name) >= MAX_PATH)
        return false;
    std::strcpy(path + kept, name);
    return true;
}

bool read_whole(const char* path, Contents& contents)
{
    const HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    contents.size = GetFileSize(file, nullptr);
    bool read = contents.size != INVALID_FILE_SIZE;
    if (read && contents.size != 0) {
        contents.data = static_cast<unsigned char*>(std::malloc(contents.size));
        DWORD delivered = 0;
        read = contents.data != nullptr
               && ReadFile(file, contents.data, contents.size, &delivered, nullptr)
               && delivered == contents.size;
    }
    CloseHandle(file);
    return read;
}

// Why a run failed, with the system's error code, in a file beside the
// program: a GUI program under Wine has no output to say it on.
void record_failure(const char* what, DWORD error)
{
    char path[MAX_PATH];
    if (!beside_program("bench_read_compare.failed", path))
        return;
    const HANDLE file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    char line[128];
    const int length = std::snprintf(line, sizeof line, "%s: error %lu\r\n", what, error);
    DWORD written = 0;
    if (length > 0 && length < static_cast<int>(sizeof line))
        WriteFile(file, line, static_cast<DWORD>(length), &written, nullptr);
    CloseHandle(file);
}

bool same_bytes(const Contents& first, const Contents& second)
{
    return first.size == second.size
           && (first.size == 0 || std::memcmp(first.data, second.data, first.size) == 0);
}
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    char active_path[MAX_PATH];
    char chosen_path[MAX_PATH];
    char old_path[MAX_PATH];
    if (!beside_program("RVX_87.DLL", active_path) || !beside_program("RVX_SSE.DLL", chosen_path)
        || !beside_program("RVX_OLD.DLL", old_path))
        return 1;

    if (GetFileAttributesA(active_path) == INVALID_FILE_ATTRIBUTES
        && !CopyFileA(chosen_path, active_path, FALSE))
        record_failure("copying the chosen library in", GetLastError());
    int status = 1;
    Contents active;
    Contents chosen;
    if (!read_whole(active_path, active))
        record_failure("reading the active library", GetLastError());
    else if (!read_whole(chosen_path, chosen))
        record_failure("reading the chosen library", GetLastError());
    else {
        status = 0;
        if (!same_bytes(active, chosen)) {
            MoveFileA(active_path, old_path);
            CopyFileA(chosen_path, active_path, FALSE);
        }
    }
    std::free(active.data);
    std::free(chosen.data);
    WinExec("VLM.EXE", SW_SHOWNORMAL);
    return status;
}
