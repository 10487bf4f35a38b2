#pragma once

#include <windows.h>

#include <cstdint>

// How a file failure reaches the player, chosen by what the program links:
// file_failure_reporting.cpp (the launcher) ends the process on names and
// opens that fail and asks whether to retry a failed read;
// file_failure_silent.cpp (the settings tool) only lets the call return false.
namespace file_failure {
void name_too_long();
void open_failed(const char* name);
// Whether to read again after a failed read.
bool retry_read(const char* name);
extern const bool reads_are_retried;
}

// A named file moved in whole blocks, one system call per block, straight
// between the caller's memory and the file.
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
