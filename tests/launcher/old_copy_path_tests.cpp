// Where the launcher looks for the old copy of the library it replaces.
#include "vertex_library.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

// The name is matched without regard to case, and only its last occurrence counts:
// C:\rvx_87.dll\Rvx_87.Dll keeps its directory and changes the file name alone. A path without
// that name, or an empty one, gives the bare RVX_OLD.DLL.
TEST(OldCopyPath, ReplacesOnlyTheLastActiveNameAndKeepsEveryOtherByte)
{
    const struct {
        std::string active;
        std::string old_copy;
    } cases[] = {
        {"C:\\Games\\Velmora\\RVX_87.DLL", "C:\\Games\\Velmora\\RVX_OLD.DLL"},
        {"RVX_87.DLL", "RVX_OLD.DLL"},
        {"c:\\games\\velmora\\rvx_87.dll", "c:\\games\\velmora\\RVX_OLD.DLL"},
        {"C:\\rvx_87.dll\\Rvx_87.Dll", "C:\\rvx_87.dll\\RVX_OLD.DLL"},
        {"C:\\Games\\\xA5\x61\\RVX_87.DLL", "C:\\Games\\\xA5\x61\\RVX_OLD.DLL"},
        {"C:\\Games\\vertex.dll", "RVX_OLD.DLL"},
        {"", "RVX_OLD.DLL"},
    };
    for (const auto& c : cases) {
        char old_copy[MAX_PATH + 1];
        old_copy_path(c.active.c_str(), old_copy, sizeof old_copy);
        EXPECT_EQ(old_copy, c.old_copy) << c.active;
    }
}

TEST(OldCopyPath, FitsItsBufferForTheLongestActivePath)
{
    // 3 + 245 + 1 characters of directory and 10 of file name make 259. The old name is one
    // longer, so the result has 260 and needs 261 bytes with its terminator.
    const std::string directory = "C:\\" + std::string(MAX_PATH - 1 - 3 - 11, 'd') + "\\";
    const std::string active = directory + "RVX_87.DLL";
    ASSERT_EQ(active.size(), static_cast<std::size_t>(MAX_PATH - 1));

    char old_copy[MAX_PATH + 2];
    // A guard byte just past the size passed in; one byte written too many would change it.
    old_copy[MAX_PATH + 1] = '!';
    old_copy_path(active.c_str(), old_copy, MAX_PATH + 1);
    EXPECT_EQ(old_copy, directory + "RVX_OLD.DLL");
    EXPECT_EQ(old_copy[MAX_PATH + 1], '!');
}
