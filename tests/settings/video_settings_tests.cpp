// VIDEO.DAT: the 17 bytes through which the chosen mode reaches the game.
#include "scoped_state.h"
#include "test_files.h"
#include "video_settings.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>

namespace {
// 1024 x 768 at 60 Hz, 32 bits, hardware performance on.
const std::string example_bytes = bytes_of(
    {0x00, 0x04, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x3C, 0x00, 0x00, 0x00, 0x01});

// Compares the raw bytes of the two records, so padding, if the type had any, would count along
// with the five values.
bool same(const VideoSettings& a, const VideoSettings& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}


class VideoSettingsFile : public ::testing::Test {
protected:
    // Each test starts with its own directory recorded as the install path and a zeroed record.
    // video_settings is shared by the tests, so without the reset one test's values would reach
    // the next.
    void SetUp() override
    {
        key.install(dir.path());
        video_settings = {};
    }
    std::string settings_file() const { return dir / "VIDEO.DAT"; }

    // dir is declared before key because members are built in this order and destroyed in reverse:
    // the path exists when SetUp records it, and the key goes before the directory does.
    TempDir dir;
    InstallKey key;
};
}

TEST_F(VideoSettingsFile, FirstRunHasNothingToLoad)
{
    EXPECT_FALSE(video_settings.load());
    // A failed load has to leave the record as it was, here all zeros.
    EXPECT_TRUE(same(video_settings, VideoSettings{}));
}

TEST_F(VideoSettingsFile, SavesTheRecordAsItsSeventeenBytesAndReadsThemBack)
{
    // The order is width, height, depth, rate, flag. Four little-endian values of 4 bytes and one
    // single byte make 4 * 4 + 1 = 17, and 1024 is 0x0400, stored as 00 04 00 00.
    video_settings = {1024, 768, 32, 60, 1};
    ASSERT_TRUE(video_settings.save());
    // The file is compared with fixed bytes, since a save and a load that shared the same wrong
    // field order would still agree with each other.
    EXPECT_EQ(read_file(settings_file()), example_bytes);

    video_settings = {};
    ASSERT_TRUE(video_settings.load());
    EXPECT_TRUE(same(video_settings, VideoSettings{1024, 768, 32, 60, 1}));
}

TEST_F(VideoSettingsFile, ReadsValuesTheToolWouldNeverWrite)
{
    // 0x0320 is 800 and 0x0258 is 600. The rate of 0 and the flag of 7 must come through
    // unchanged, neither rejected nor turned into 0 or 1.
    write_file(settings_file(), bytes_of({0x20, 3, 0, 0, 0x58, 2, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 7}));
    ASSERT_TRUE(video_settings.load());
    EXPECT_TRUE(same(video_settings, VideoSettings{800, 600, 16, 0, 7}));
}

TEST_F(VideoSettingsFile, RefusesFilesOfAnyOtherSizeAndKeepsTheRecord)
{
    // Its width, height, rate and flag differ from those in example_bytes, so even a partly
    // applied load would show.
    const VideoSettings previous{640, 480, 32, 75, 0};
    for (const std::size_t size : {0, 16, 18}) {
        // The extra byte makes 18 available, and substr then gives an empty file, one that is a
        // byte short and one that is a byte too long.
        const std::string content = (example_bytes + '\x09').substr(0, size);
        write_file(settings_file(), content);
        video_settings = previous;
        EXPECT_FALSE(video_settings.load()) << size << " bytes";
        EXPECT_TRUE(same(video_settings, previous)) << size << " bytes";
        EXPECT_EQ(read_file(settings_file()), content) << size << " bytes";
    }
}

TEST_F(VideoSettingsFile, SavingCutsALongerFileToSeventeenBytes)
{
    // If the old tail stayed, 23 bytes would follow the record and the next load would refuse the
    // file for its size.
    write_file(settings_file(), std::string(40, 'x'));
    video_settings = {1024, 768, 32, 60, 1};
    ASSERT_TRUE(video_settings.save());
    EXPECT_EQ(read_file(settings_file()), example_bytes);
}

TEST_F(VideoSettingsFile, ADirectoryOfThatNameIsNotLoaded)
{
    CreateDirectoryA(settings_file().c_str(), nullptr);
    EXPECT_FALSE(video_settings.load());
    EXPECT_FALSE(video_settings.save());
}

// Another program holding the file keeps the tool from writing it; one that
// only reads it, as the game does, still lets the tool read the choice. A
// file another program is still writing is never read: it may be half written.
TEST_F(VideoSettingsFile, AFileHeldByAnotherProgramIsOnlyReadWhereItSharesReading)
{
    const VideoSettings unsaved{800, 600, 32, 60, 0};
    const VideoSettings stored{1024, 768, 32, 60, 1};
    const struct {
        const char* title;
        ScopedHandle (*hold)(const std::string&);
        bool loaded;
    } cases[] = {
        {"held alone", hold_exclusively, false},
        {"being read", hold_for_reading, true},
        {"being written, its reading shared", hold_for_writing, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        write_file(settings_file(), example_bytes);
        ScopedHandle other = c.hold(settings_file());
        ASSERT_TRUE(other);
        video_settings = unsaved;
        // Saving fails in each of the three cases, even where another program is merely reading
        // and loading works.
        EXPECT_FALSE(video_settings.save());
        EXPECT_EQ(video_settings.load(), c.loaded);
        // The other handle is closed first so that the test itself can read the file and see that
        // the refused save neither emptied nor changed it.
        other.reset();
        EXPECT_EQ(read_file(settings_file()), example_bytes);
        EXPECT_TRUE(same(video_settings, c.loaded ? stored : unsaved));
    }
}

TEST_F(VideoSettingsFile, ADirectoryRecordedWithATrailingBackslashStillWorks)
{
    // Joining adds a backslash of its own, so the path holds two in a row, which Windows accepts
    // as one.
    key.set("Path", dir.path() + "\\");
    video_settings = {1024, 768, 32, 60, 1};
    ASSERT_TRUE(video_settings.save());
    EXPECT_EQ(read_file(settings_file()), example_bytes);
    EXPECT_TRUE(video_settings.load());
}

TEST_F(VideoSettingsFile, PathsLongerThanAFileNameMayBeAreRefused)
{
    // The recorded directory plus "\VIDEO.DAT" comes to 260 characters, then
    // 261; both directories are there. Cut to 260, the longer path would name
    // "VIDEO.DA", a file the game never reads.
    const std::string fits = dir.make_dir(std::string(250 - dir.path().size() - 1, 'd'));
    // "\VIDEO.DAT" has 10 characters, so 250 + 10 gives the 260 that must still work.
    ASSERT_EQ(fits.size(), 250u);
    key.set("Path", fits);
    video_settings = {1024, 768, 32, 60, 1};
    EXPECT_TRUE(video_settings.save());
    EXPECT_EQ(read_file(fits + "\\VIDEO.DAT"), example_bytes);
    EXPECT_TRUE(video_settings.load());

    const std::string too_long = dir.make_dir(std::string(251 - dir.path().size() - 1, 'e'));
    ASSERT_EQ(too_long.size(), 251u);
    key.set("Path", too_long);
    EXPECT_FALSE(video_settings.save());
    EXPECT_FALSE(exists(too_long + "\\VIDEO.DA")) << "the choice was stored under a name cut short";
    // With a valid record planted under the shortened name, a load that cut the path would
    // succeed, so the refusal below proves that it does not.
    write_file(too_long + "\\VIDEO.DA", example_bytes);
    EXPECT_FALSE(video_settings.load()) << "the choice was read from a name cut short";
}

TEST_F(VideoSettingsFile, WithoutARecordedDirectoryTheCurrentOneIsUsed)
{
    // A recorded directory too long to read counts as none.
    key.set_raw("Path", REG_BINARY, std::string(256, 'p'));
    const TempDir current;
    // Declared after current, so it is destroyed first and the process has left the temporary
    // directory before that is removed.
    const ScopedCurrentDirectory in(current.path());
    video_settings = {1024, 768, 32, 60, 1};
    ASSERT_TRUE(video_settings.save());
    EXPECT_EQ(read_file(current / "VIDEO.DAT"), example_bytes);
    EXPECT_FALSE(exists(settings_file()));
    EXPECT_TRUE(video_settings.load());
}

TEST_F(VideoSettingsFile, AnEmptyRecordedDirectoryIsTheRootOfTheCurrentDrive)
{
    key.set("Path", "");
    const TempDir current;
    const ScopedCurrentDirectory in(current.path());
    video_settings = {1024, 768, 32, 60, 1};
    ASSERT_TRUE(video_settings.save());
    // The first two characters of the path are the drive, such as "C:". An empty directory plus
    // "\VIDEO.DAT" is a path from that drive's root.
    const std::string root_file = current.path().substr(0, 2) + "\\VIDEO.DAT";
    EXPECT_EQ(read_file(root_file), example_bytes);
    // The root lies outside both temporary directories, so the test removes this file itself.
    DeleteFileA(root_file.c_str());
}
