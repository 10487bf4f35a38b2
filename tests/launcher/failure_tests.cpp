// The launcher when files stand in its way.
#include "sample_installation.h"
#include "window_driver.h"

#include <gtest/gtest.h>

#include <memory>

namespace {
constexpr DWORD fatal_exit_code = 0xFFFFFFFE;  // exit(-2)

// Another program's hold on a file, without sharing it.
class ExclusiveHold {
public:
    explicit ExclusiveHold(const std::string& path)
        : handle_(CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr))
    {
    }
    ~ExclusiveHold() { release(); }
    ExclusiveHold(const ExclusiveHold&) = delete;
    ExclusiveHold& operator=(const ExclusiveHold&) = delete;

    bool holds() const { return handle_ != INVALID_HANDLE_VALUE; }
    void release()
    {
        if (holds())
            CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE handle_;
};
}

TEST(LauncherFailure, ALibraryItCannotOpenEndsItWithAReportAndNoGame)
{
    const SampleInstallation installation;
    installation.put("RVX_SSE.DLL", LibraryBytes::accepts_a);
    installation.put("RVX_87.DLL", LibraryBytes::accepts_b);
    const ExclusiveHold running_game(installation.file("RVX_87.DLL"));
    ASSERT_TRUE(running_game.holds());

    ChildProcess launcher;
    ASSERT_TRUE(launcher.start_debugged(installation.launcher_command(), installation.path()));
    const HWND box = wait_for_message_box(launcher.id(), "Dunmere");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(message_text(box), "Error opening file RVX_87.DLL.");
    press_button(box, IDOK);

    ASSERT_TRUE(launcher.wait_for_all());
    EXPECT_EQ(launcher.exit_code(), fatal_exit_code);
    EXPECT_EQ(launcher.debug_output(),
              (std::vector<std::string>{"Error opening file RVX_87.DLL.", "\n"}));
    EXPECT_TRUE(installation.starts().empty()) << "the game must not start";
    EXPECT_FALSE(installation.contents("RVX_OLD.DLL").has_value());
}

TEST(LauncherFailure, AFailedCopyPutsThePreviousLibraryBack)
{
    const SampleInstallation installation;
    installation.put("RVX_SSE.DLL", LibraryBytes::accepts_a);
    installation.put("RVX_87.DLL", LibraryBytes::accepts_b);

    // Between setting the library aside and copying the new one in, something
    // leaves a broken file at the library's name and another program takes
    // the new build without sharing it, so the copy fails.
    std::unique_ptr<ExclusiveHold> scanner;
    StopAt at_copy{"kernel32.dll", "CopyFileA", [&](StoppedCall&) {
                       write_file(installation.file("RVX_87.DLL"), "broken");
                       scanner = std::make_unique<ExclusiveHold>(installation.file("RVX_SSE.DLL"));
                   }};
    ChildProcess launcher;
    ASSERT_TRUE(launcher.start_debugged(installation.launcher_command(), installation.path(), at_copy));
    ASSERT_TRUE(launcher.wait_for_all());
    ASSERT_TRUE(launcher.stopped());
    ASSERT_TRUE(scanner && scanner->holds());
    scanner->release();

    EXPECT_EQ(launcher.exit_code(), 0u);
    EXPECT_EQ(installation.contents("RVX_87.DLL"), library_bytes(LibraryBytes::accepts_b));
    EXPECT_FALSE(installation.contents("RVX_OLD.DLL").has_value());
    EXPECT_EQ(installation.starts().size(), 1u);
}

TEST(LauncherFailure, AnOldCopyInTheCurrentDirectoryKeepsALibraryFoundElsewhere)
{
    const SampleInstallation installation;
    installation.put("RVX_SSE.DLL", LibraryBytes::accepts_a);
    installation.put("RVX_87.DLL", LibraryBytes::accepts_b);
    const TempDir elsewhere;
    write_file(elsewhere / "RVX_OLD.DLL", "someone else's");

    ChildProcess launcher;
    ASSERT_TRUE(launcher.start(installation.launcher_command(), elsewhere.path()));
    ASSERT_TRUE(launcher.wait_for_all());

    EXPECT_EQ(launcher.exit_code(), 0u);
    EXPECT_EQ(installation.contents("RVX_87.DLL"), library_bytes(LibraryBytes::accepts_b));
    EXPECT_FALSE(installation.contents("RVX_OLD.DLL").has_value());
    EXPECT_EQ(read_file(elsewhere / "RVX_OLD.DLL"), "someone else's");
    ASSERT_EQ(installation.starts().size(), 1u);
    EXPECT_EQ(installation.starts()[0].directory, elsewhere.path());
}

TEST(LauncherFailure, ALibraryPathTooLongForItsBufferIsNeverUsed)
{
    const SampleInstallation installation;
    installation.put("RVX_SSE.DLL", LibraryBytes::accepts_a);
    // The active library is found in the current directory, under a path of
    // 260 characters: one more than the module name buffer can hold.
    const TempDir elsewhere;
    const std::string directory =
        elsewhere.make_dir(std::string(MAX_PATH - 12 - elsewhere.path().size(), 'd'));
    const std::string active = directory + "\\RVX_87.DLL";
    ASSERT_EQ(active.size(), static_cast<std::size_t>(MAX_PATH));
    write_file(active, library_bytes(LibraryBytes::accepts_b));

    ChildProcess launcher;
    ASSERT_TRUE(launcher.start(installation.launcher_command(), directory));
    ASSERT_TRUE(launcher.wait_for_all());

    EXPECT_EQ(launcher.exit_code(), 0u);
    EXPECT_EQ(read_file(active), library_bytes(LibraryBytes::accepts_b));
    EXPECT_FALSE(exists(directory + "\\RVX_OLD.DLL"));
    EXPECT_FALSE(installation.contents("RVX_87.DLL").has_value());
    EXPECT_EQ(installation.starts().size(), 1u);
}

class FailedRead : public ::testing::TestWithParam<bool> {};

// The player is asked about a library read that failed; answering No makes
// the library count as different, so it is replaced; Yes reads it again.
TEST_P(FailedRead, AsksWhetherToRetry)
{
    const bool retry = GetParam();
    const SampleInstallation installation;
    installation.put("RVX_SSE.DLL", LibraryBytes::accepts_a);
    installation.put("RVX_87.DLL", LibraryBytes::accepts_a);

    // The first read, of the active library, is handed a handle that is no file.
    StopAt at_read{"kernel32.dll", "ReadFile", [](StoppedCall& call) {
                       call.set_argument(0, reinterpret_cast<ULONG_PTR>(INVALID_HANDLE_VALUE));
                   }};
    ChildProcess launcher;
    ASSERT_TRUE(launcher.start_debugged(installation.launcher_command(), installation.path(), at_read));
    const HWND question = wait_for_message_box(launcher.id(), "Dunmere");
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(message_text(question),
              "Error reading file " + installation.file("RVX_87.DLL") + ", Retry ?");
    press_button(question, retry ? IDYES : IDNO);
    ASSERT_TRUE(launcher.wait_for_all());

    EXPECT_EQ(launcher.exit_code(), 0u);
    EXPECT_EQ(installation.contents("RVX_87.DLL"), library_bytes(LibraryBytes::accepts_a));
    if (retry)
        EXPECT_FALSE(installation.contents("RVX_OLD.DLL").has_value());
    else
        EXPECT_EQ(installation.contents("RVX_OLD.DLL"), library_bytes(LibraryBytes::accepts_a));
    EXPECT_EQ(installation.starts().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(LauncherFailure, FailedRead, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& answer) {
                             return answer.param ? "Yes" : "No";
                         });
