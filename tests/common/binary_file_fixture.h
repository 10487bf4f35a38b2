#pragma once

// The file object's tests share this: a temporary directory to make files in.
#include "binary_file.h"
#include "scoped_state.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

class BinaryFileTest : public ::testing::Test {
protected:
    std::string make_file(const std::string& name, const std::string& bytes) const
    {
        const std::string path = dir / name;
        write_file(path, bytes);
        return path;
    }

    // A path of exactly `length` characters naming a file in the directory.
    std::string path_of_length(std::size_t length) const
    {
        const std::string base = dir.path() + "\\";
        return base + std::string(length - base.size(), 'n');
    }

    TempDir dir;
};

// True while some handle holds the file (an exclusive open is refused).
inline bool held(const std::string& path)
{
    return !hold_exclusively(path);
}
