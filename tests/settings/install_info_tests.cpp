// What the tool reads of the installation from the registry.
#include "install_info.h"
#include "scoped_state.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <cstring>

// Checks what read_install_info returns for the contents each test puts in place through an
// InstallKey, which has to be filled before the read. Path and Version are written either raw,
// with a chosen type and exact bytes, or as plain text, and each comes back as a found flag and a
// text. A value that is not taken leaves its flag false and its text empty.
TEST(ReadInstallInfo, TakesEachValueAsTextUpToItsFirstZero)
{
    // A text has room for 255 characters and a zero: 255 plus the zero is taken, and one more 'p'
    // makes the value refused whole, not cut.
    const std::string longest(255, 'p');
    const struct {
        const char* title;
        DWORD type;
        // A std::string with a given length keeps inner zeros: 14 takes in the literal's own zero
        // after "second\0".
        std::string data;
        bool found;
        std::string text;
    } cases[] = {
        {"a text", REG_SZ, std::string("C:\\Games\\Velmora", 17), true, "C:\\Games\\Velmora"},
        {"255 characters fit", REG_SZ, longest + '\0', true, longest},
        {"256 characters do not", REG_SZ, longest + "p" + '\0', false, ""},
        {"256 bytes without a zero do not", REG_BINARY, std::string(256, 'b'), false, ""},
        {"shorter data without a zero", REG_BINARY, "abc", true, "abc"},
        {"a number, whatever its type", REG_DWORD, bytes_of({'3', '2', '1', 0}), true, "321"},
        {"several texts", REG_MULTI_SZ, std::string("first\0second\0", 14), true, "first"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const InstallKey key;
        key.set_raw("Path", c.type, c.data);
        key.set_raw("Version", c.type, c.data);
        const InstallInfo info = read_install_info();
        EXPECT_EQ(info.path_found, c.found);
        EXPECT_EQ(info.path, c.text);
        EXPECT_EQ(info.version_found, c.found);
        EXPECT_EQ(info.version, c.text);
    }
}

TEST(ReadInstallInfo, MissingKeyOrValuesGiveEmptyTexts)
{
    {
        const InstallKey no_key;
        const InstallInfo info = read_install_info();
        EXPECT_FALSE(info.path_found);
        EXPECT_FALSE(info.version_found);
        EXPECT_STREQ(info.path, "");
        EXPECT_STREQ(info.version, "");
    }
    {
        // Only Version is set, so the two flags must differ: one missing value does not hide the
        // other.
        const InstallKey key;
        key.set("Version", "1.00");
        const InstallInfo info = read_install_info();
        EXPECT_FALSE(info.path_found);
        EXPECT_STREQ(info.path, "");
        EXPECT_TRUE(info.version_found);
        EXPECT_STREQ(info.version, "1.00");
    }
}

// No Windows path holds a double quote: such a Path is as good as none.
TEST(ReadInstallInfo, APathWithADoubleQuoteIsNotRecorded)
{
    for (const std::string path : {"C:\\rc\\evil\\evil.exe\"", "\"C:\\Games\\Velmora\""}) {
        SCOPED_TRACE(path);
        const InstallKey key;
        key.set("Path", path);
        key.set("Version", "1.00");
        const InstallInfo info = read_install_info();
        EXPECT_FALSE(info.path_found);
        EXPECT_STREQ(info.path, "");
        EXPECT_TRUE(info.version_found);
    }
}

TEST(ReadInstallInfo, ReadsTheRegistryAfreshEachTime)
{
    const InstallKey key;
    key.install("C:\\First");
    EXPECT_STREQ(read_install_info().path, "C:\\First");
    // A result kept from the first read would still say C:\First here.
    key.set("Path", "C:\\Second");
    EXPECT_STREQ(read_install_info().path, "C:\\Second");
}
