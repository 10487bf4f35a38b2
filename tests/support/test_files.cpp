#include "test_files.h"

#include "child_process.h"
#include "scoped_win.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

std::string build_file(const std::string& name)
{
    char self[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string directory(self, length);
    // Keeps the last backslash: "C:\out\tests.exe" becomes "C:\out\" before the name is added.
    return directory.substr(0, directory.find_last_of('\\') + 1) + name;
}

std::string system_directory()
{
    char directory[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryA(directory, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::string(directory, length) : std::string();
}

TempDir::TempDir()
{
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    static unsigned serial = 0;
    // CreateDirectoryA fails on a name that exists already, such as one left by an earlier process
    // with the same id, so the next serial is tried. The process id keeps test programs running
    // side by side apart.
    for (;;) {
        std::ostringstream name;
        name << base << "velmora-" << GetCurrentProcessId() << '-' << ++serial;
        path_ = name.str();
        if (CreateDirectoryA(path_.c_str(), nullptr))
            return;
    }
}

TempDir::~TempDir()
{
    remove_tree(path_);
}

std::string TempDir::make_dir(const std::string& relative) const
{
    std::string path = path_;
    std::size_t start = 0;
    // Makes one level per round, parents first, because CreateDirectoryA makes only the last part
    // of a path. For "a\b" the first round ends at 1 and makes "a", the second starts at 2, ends
    // at 3 and makes "b", and start 4 ends the loop. A level that exists already just fails to be
    // made and is passed over.
    while (start <= relative.size()) {
        const std::size_t end = std::min(relative.find('\\', start), relative.size());
        path += "\\" + relative.substr(start, end - start);
        CreateDirectoryA(path.c_str(), nullptr);
        start = end + 1;
    }
    return path;
}

bool write_file(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::optional<std::string> read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives nullopt, while an empty one gives an empty string.
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool copy_file(const std::string& from, const std::string& to)
{
    if (CopyFileA(from.c_str(), to.c_str(), FALSE))
        return true;
    // Taken at once, before building the message can make system calls that change it.
    const DWORD error = GetLastError();
    ADD_FAILURE() << "could not copy " << from << " to " << to << ": " << error_text(error);
    return false;
}

bool exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void remove_tree(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        // DeleteFileA refuses a read-only file, so its attributes are cleared first.
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(path.c_str());
        return;
    }
    WIN32_FIND_DATAA found;
    const ScopedFindHandle search(FindFirstFileA((path + "\\*").c_str(), &found));
    if (search) {
        do {
            const std::string name = found.cFileName;
            // Following "." or ".." would recurse into the same directory again or climb out of
            // the tree.
            if (name != "." && name != "..")
                remove_tree(path + "\\" + name);
        } while (FindNextFileA(search.get(), &found));
    }
    // Removes only an empty directory, so the contents had to go first.
    RemoveDirectoryA(path.c_str());
}

std::string bytes_of(std::initializer_list<unsigned char> bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

namespace {
void add_files(const std::string& directory, const std::string& prefix, bool with_subdirectories, Files& files)
{
    WIN32_FIND_DATAA found;
    const ScopedFindHandle search(FindFirstFileA((directory + "\\*").c_str(), &found));
    if (!search)
        return;
    do {
        const std::string name = found.cFileName;
        const std::string path = directory + "\\" + name;
        // A file that cannot be read is listed with empty bytes. Masking makes a plain file
        // compare equal with or without its archive bit: read-only plus archive, 0x21, becomes
        // 0x01, and normal alone becomes 0.
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            files[prefix + name] = {read_file(path).value_or(""),
                                    found.dwFileAttributes
                                        & ~static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NORMAL)};
        else if (with_subdirectories && name != "." && name != "..")
            add_files(path, prefix + name + "\\", true, files);
    } while (FindNextFileA(search.get(), &found));
}
}

Files files_in(const std::string& directory, bool with_subdirectories)
{
    Files files;
    add_files(directory, "", with_subdirectories, files);
    return files;
}

namespace {
void add_listed(const std::string& directory, const std::string& prefix, const std::set<std::string>& not_entered,
                Listing& listing)
{
    WIN32_FIND_DATAA found;
    // The basic information, fetched in large blocks: a walk of a whole drive.
    const ScopedFindHandle search(FindFirstFileExA((directory + "\\*").c_str(), FindExInfoBasic, &found,
                                                   FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
    if (!search)
        return;
    do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..")
            continue;
        const bool folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        ListedFile& file = listing[prefix + name];
        file.attributes = found.dwFileAttributes;
        if (folder) {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && not_entered.count(prefix + name) == 0)
                add_listed(directory + "\\" + name, prefix + name + "\\", not_entered, listing);
            continue;
        }
        file.size = static_cast<std::uint64_t>(found.nFileSizeHigh) << 32 | found.nFileSizeLow;
        file.written = static_cast<std::uint64_t>(found.ftLastWriteTime.dwHighDateTime) << 32
                       | found.ftLastWriteTime.dwLowDateTime;
    } while (FindNextFileA(search.get(), &found));
}
}

Listing listing_of(const std::string& directory, const std::set<std::string>& not_entered)
{
    Listing listing;
    add_listed(directory, "", not_entered, listing);
    return listing;
}
