// The file object as the settings tool links it: failures are only results.
#include "binary_file_fixture.h"

TEST_F(BinaryFileTest, SilentlyRefusesAMissingFileAndReleasesTheOneItHeld)
{
    const std::string first = make_file("first.bin", "1");
    const std::string missing = dir / "missing.bin";
    BinaryFile file;
    ASSERT_TRUE(file.open_for_reading(first.c_str()));

    EXPECT_FALSE(file.open_for_reading(missing.c_str()));
    EXPECT_EQ(file.handle, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(file.name, missing.c_str());
    EXPECT_FALSE(held(first));
}

TEST_F(BinaryFileTest, SilentlyRefusesANameLongerThan260Characters)
{
    const std::string first = make_file("first.bin", "1");
    const std::string too_long = path_of_length(261);
    ASSERT_TRUE(write_file(too_long, "exists all the same"));

    BinaryFile file;
    ASSERT_TRUE(file.open_for_reading(first.c_str()));
    EXPECT_FALSE(file.open_for_reading(too_long.c_str()));
    EXPECT_EQ(file.handle, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(file.name, "");
    EXPECT_FALSE(held(first));

    EXPECT_FALSE(file.create_for_writing(too_long.c_str()));
    EXPECT_EQ(file.handle, INVALID_HANDLE_VALUE);
    EXPECT_EQ(read_file(too_long), "exists all the same");
}

TEST_F(BinaryFileTest, SilentlyFailsAReadTheSystemRefuses)
{
    BinaryFile file;
    ASSERT_TRUE(file.create_for_writing((dir / "write-only.bin").c_str()));
    char buffer[4];
    EXPECT_FALSE(file.read(buffer, sizeof buffer));
}
