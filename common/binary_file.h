#pragma once

#include <windows.h>

#include <cstdint>

// A named file moved in whole blocks, one system call per block, straight
// between the caller's memory and the file. How failures are reported is
// chosen when the library is built (BINARY_FILE_REPORTS): the reporting build
// ends the process on names and opens that fail and asks whether to retry a
// failed read; the silent build only returns false.
struct BinaryFile {
    static constexpr std::size_t max_name_length = MAX_PATH;

    char name[max_name_length + 1] = {};
    HANDLE handle = INVALID_HANDLE_VALUE;

    BinaryFile() = default;
    ~BinaryFile();
    BinaryFile(const BinaryFile&) = delete;
    BinaryFile& operator=(const BinaryFile&) = delete;

    bool open_for_reading(const char* file_name);
    bool create_for_writing(const char* file_name);
    void close();

    bool read(void* buffer, std::uint32_t count);
    bool write(const void* buffer, std::uint32_t count);

    // Origin 0 or -1 counts from the start, 1 from the current position, 2 from the end.
    std::uint32_t seek(std::int32_t distance, int origin);
    std::uint32_t tell();
    // The low 32 bits of the file's size.
    std::uint32_t size();

private:
    bool take_name(const char* file_name);
};
