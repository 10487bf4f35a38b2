#include "binary_file.h"

#include "bounded_format.h"

#include <cstring>

namespace {
// Prefixes tried in turn by open_for_reading; the name alone is opened as given.
constexpr const char* search_prefixes[] = {""};
}

BinaryFile::~BinaryFile()
{
    close();
}

// Closes any held file and keeps the new name. A name that does not fit is
// reported (fatal where reports are linked), then refused, and no name is kept.
bool BinaryFile::take_name(const char* file_name)
{
    const std::size_t length = strnlen(file_name, max_name_length + 1);
    if (length > max_name_length)
        file_failure::name_too_long();
    close();
    if (length > max_name_length) {
        name[0] = '\0';
        return false;
    }
    std::memcpy(name, file_name, length + 1);
    return true;
}

bool BinaryFile::open_for_reading(const char* file_name)
{
    if (!take_name(file_name))
        return false;
    for (const char* prefix : search_prefixes) {
        char path[max_name_length + 1];
        if (format_text(path, sizeof path, "%s%s", prefix, name) >= static_cast<int>(sizeof path))
            continue;
        handle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE)
            return true;
    }
    file_failure::open_failed(name);
    return false;
}

bool BinaryFile::create_for_writing(const char* file_name)
{
    if (!take_name(file_name))
        return false;
    handle = CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
    return handle != INVALID_HANDLE_VALUE;
}

void BinaryFile::close()
{
    if (handle == INVALID_HANDLE_VALUE)
        return;
    CloseHandle(handle);
    handle = INVALID_HANDLE_VALUE;
}

bool BinaryFile::read(void* buffer, std::uint32_t count)
{
    // Only a read that may be retried needs to know where it began.
    const std::uint32_t start = file_failure::reads_are_retried ? tell() : 0;
    for (;;) {
        DWORD delivered = 0;
        if (ReadFile(handle, buffer, count, &delivered, nullptr))
            return true;
        if (!file_failure::retry_read(name))
            return false;
        seek(static_cast<std::int32_t>(start), FILE_BEGIN);
    }
}

bool BinaryFile::write(const void* buffer, std::uint32_t count)
{
    DWORD written = 0;
    return WriteFile(handle, buffer, count, &written, nullptr) != FALSE;
}

std::uint32_t BinaryFile::seek(std::int32_t distance, int origin)
{
    const DWORD method = origin == -1 ? FILE_BEGIN : static_cast<DWORD>(origin);
    return SetFilePointer(handle, distance, nullptr, method);
}

std::uint32_t BinaryFile::tell()
{
    return SetFilePointer(handle, 0, nullptr, FILE_CURRENT);
}

std::uint32_t BinaryFile::size()
{
    return GetFileSize(handle, nullptr);
}
