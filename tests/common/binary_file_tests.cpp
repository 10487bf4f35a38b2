// The file object, built into both test programs: once with the reporting
// failures, once with the silent ones.
#include "binary_file_fixture.h"

#include <cstring>

TEST_F(BinaryFileTest, OpensANameOfExactly260Characters)
{
    const std::string path = path_of_length(260);
    ASSERT_TRUE(write_file(path, "abc"));

    BinaryFile file;
    ASSERT_TRUE(file.open_for_reading(path.c_str()));
    EXPECT_STREQ(file.name, path.c_str());
    EXPECT_EQ(file.size(), 3u);
}

TEST_F(BinaryFileTest, OpeningAnotherFileReleasesTheFirst)
{
    const std::string first = make_file("first.bin", "1");
    const std::string second = make_file("second.bin", "22");

    BinaryFile file;
    ASSERT_TRUE(file.open_for_reading(first.c_str()));
    ASSERT_TRUE(held(first));
    ASSERT_TRUE(file.open_for_reading(second.c_str()));
    EXPECT_FALSE(held(first));
    EXPECT_STREQ(file.name, second.c_str());
    EXPECT_EQ(file.size(), 2u);
}

TEST_F(BinaryFileTest, CloseReleasesTheFileAndRepeatingItIsHarmless)
{
    const std::string path = make_file("data.bin", "x");
    BinaryFile file;
    file.close();
    ASSERT_TRUE(file.open_for_reading(path.c_str()));
    file.close();
    file.close();
    EXPECT_EQ(file.handle, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(file.name, path.c_str());
    EXPECT_FALSE(held(path));
}

TEST_F(BinaryFileTest, DestructionReleasesTheFile)
{
    const std::string path = make_file("data.bin", "x");
    {
        BinaryFile file;
        ASSERT_TRUE(file.open_for_reading(path.c_str()));
        ASSERT_TRUE(held(path));
    }
    EXPECT_FALSE(held(path));
}

TEST_F(BinaryFileTest, AShortReadSucceedsAndKeepsTheRestOfTheBuffer)
{
    const std::string path = make_file("ten.bin", "0123456789");
    BinaryFile file;
    ASSERT_TRUE(file.open_for_reading(path.c_str()));

    char buffer[17];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_TRUE(file.read(buffer, sizeof buffer));
    EXPECT_EQ(std::string(buffer, sizeof buffer), "0123456789#######");
}

TEST_F(BinaryFileTest, SeekCountsFromTheOriginItIsGiven)
{
    struct Case {
        std::int32_t distance;
        int origin;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {3, -1, 3},  // -1 is the start, like 0
        {3, 0, 3},
        {2, 1, 6},   // from position 4
        {-4, 2, 6},  // from the end, 10
    };
    const std::string path = make_file("ten.bin", "0123456789");
    for (const Case& c : cases) {
        BinaryFile file;
        ASSERT_TRUE(file.open_for_reading(path.c_str()));
        file.seek(4, 0);
        EXPECT_EQ(file.seek(c.distance, c.origin), c.expected) << "origin " << c.origin;
        EXPECT_EQ(file.tell(), c.expected) << "origin " << c.origin;
        char next = 0;
        ASSERT_TRUE(file.read(&next, 1));
        EXPECT_EQ(next, static_cast<char>('0' + c.expected)) << "origin " << c.origin;
    }
}

TEST_F(BinaryFileTest, CreatingTruncatesAndHoldsTheFileAlone)
{
    const std::string path = make_file("video.dat", std::string(30, 'o'));
    BinaryFile file;
    ASSERT_TRUE(file.create_for_writing(path.c_str()));
    EXPECT_TRUE(held(path));
    EXPECT_TRUE(file.write("0123456789abcdefg", 17));
    file.close();
    EXPECT_EQ(read_file(path), "0123456789abcdefg");
}

TEST_F(BinaryFileTest, CreatingReleasesAFileItHolds)
{
    const std::string first = make_file("first.bin", "1");
    BinaryFile file;
    ASSERT_TRUE(file.open_for_reading(first.c_str()));
    ASSERT_TRUE(file.create_for_writing((dir / "second.bin").c_str()));
    EXPECT_FALSE(held(first));
}

TEST_F(BinaryFileTest, CreatingFailsWhereNoFileCanBeMade)
{
    BinaryFile file;
    EXPECT_FALSE(file.create_for_writing((dir / "missing\\video.dat").c_str()));
    EXPECT_EQ(file.handle, INVALID_HANDLE_VALUE);
}

TEST_F(BinaryFileTest, WritingAFileOpenedForReadingFails)
{
    const std::string path = make_file("data.bin", "x");
    BinaryFile file;
    ASSERT_TRUE(file.open_for_reading(path.c_str()));
    EXPECT_FALSE(file.write("y", 1));
    file.close();
    EXPECT_EQ(read_file(path), "x");
}
