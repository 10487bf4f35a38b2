#pragma once

#include <windows.h>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string>

// A file built next to the running test program (programs, sample DLLs).
std::string build_file(const std::string& name);
// The system directory the programs of this width load their DLLs from;
// empty when it cannot be had.
std::string system_directory();

// A fresh directory under %TEMP%, removed with everything in it when the
// object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // A path inside the directory.
    std::string operator/(const std::string& name) const { return path_ + "\\" + name; }
    // Makes a subdirectory (and its parents) and returns its path.
    std::string make_dir(const std::string& relative) const;

private:
    std::string path_;
};

// Bytes written out one by one.
std::string bytes_of(std::initializer_list<unsigned char> bytes);

bool write_file(const std::string& path, const std::string& bytes);
std::optional<std::string> read_file(const std::string& path);
// Copies a file over any there; a copy that fails fails the test, naming
// both files and the system's error.
bool copy_file(const std::string& from, const std::string& to);
bool exists(const std::string& path);
void remove_tree(const std::string& path);

// A file as a player finds it: its bytes and the attributes a player can see
// (the archive bit, which any write sets, aside).
struct FileState {
    std::string bytes;
    DWORD attributes = 0;
    bool operator==(const FileState& other) const { return bytes == other.bytes && attributes == other.attributes; }
    bool operator!=(const FileState& other) const { return !(*this == other); }
};
// Files by their path below a directory ("name", "folder\\name").
using Files = std::map<std::string, FileState>;
// Every file in the directory, and in its subdirectories where asked.
Files files_in(const std::string& directory, bool with_subdirectories);

// A file or folder as a walk of a whole tree sees it, without reading a byte:
// cheap enough for a drive. A folder's time, which any change inside moves,
// is left out.
struct ListedFile {
    std::uint64_t size = 0;
    std::uint64_t written = 0;
    DWORD attributes = 0;
    bool operator==(const ListedFile& other) const
    {
        return size == other.size && written == other.written && attributes == other.attributes;
    }
    bool operator!=(const ListedFile& other) const { return !(*this == other); }
};
// Every file and folder below a directory, by its path there ("folder\\name").
// The folders named (by such paths) are listed but not entered, nor is a
// link to another place.
using Listing = std::map<std::string, ListedFile>;
Listing listing_of(const std::string& directory, const std::set<std::string>& not_entered = {});
