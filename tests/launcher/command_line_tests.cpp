// What the launcher starts: the game, or the command its own command line names.
#include "call_trace.h"
#include "command_tail.h"
#include "sample_installation.h"
#include "scoped_state.h"

#include <gtest/gtest.h>

TEST(CommandTail, IsWhatFollowsTheProgramNameAndItsBlanks)
{
    const struct {
        const char* command_line;
        const char* tail;
    } cases[] = {
        {"Velmora.exe", ""},
        {"Velmora.exe   VLM.EXE -window", "VLM.EXE -window"},
        {"Velmora.exe\t\x01 game", "game"},
        {"Velmora.exe\tcustom.exe", "custom.exe"},
        {"\"C:\\My Games\\Velmora.exe\"  game.exe \"saved game\"", "game.exe \"saved game\""},
        {"\"C:\\My Games\\Velmora.exe\"", ""},
        {"\"C:\\My Games\\Velmora.exe\"game", "game"},
        {"\"C:\\no closing quote", ""},
        {"Velmora.exe \xA4\x40 game", "\xA4\x40 game"},
        {"Velmora\xA4\x40.exe game", "game"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(command_tail(c.command_line), c.tail) << c.command_line;
}

class LauncherGameStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        installation.put("RVX_SSE.DLL", LibraryBytes::accepts_a);
        copy_file(build_file("sample_program.exe"), installation.file("OTHER.EXE"));
    }

    // Runs the launcher with that whole command line, from the installation directory.
    void run(const std::string& command_line)
    {
        ChildProcess launcher;
        ASSERT_TRUE(launcher.start(command_line, installation.path())) << launcher.failure();
        ASSERT_TRUE(launcher.wait_for_all()) << launcher.failure();
        EXPECT_EQ(launcher.exit_code(), 0u);
    }

    SampleInstallation installation{"My Games\\Velmora 1.00"};
};

TEST_F(LauncherGameStart, WithoutACommandStartsTheGameNormally)
{
    run(installation.launcher_command());
    EXPECT_EQ(installation.starts(), Starts{installation.game_start()});
}

// A front end or a shortcut that names a command still gets this
// processor's library installed, or updated, before the command starts.
TEST_F(LauncherGameStart, StartsTheCommandItIsGivenInsteadOfTheGame)
{
    ProgramStart other = installation.game_start();
    other.program = installation.file("OTHER.EXE");
    other.command_line = "OTHER.EXE -window \"saved game\"";
    const std::string installed = installation.launcher_command(other.command_line);
    // The second is found by its bare name: the test's own built launcher.
    const struct {
        std::string command;
        const char* library;
        LibraryBytes active_before;
    } cases[] = {
        {installed, "first install", LibraryBytes::none},
        {installed, "update", LibraryBytes::accepts_b},
        {"Velmora.exe   " + other.command_line, "", LibraryBytes::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command + ", " + c.library);
        installation.forget_starts();
        installation.put("RVX_87.DLL", c.active_before);
        installation.put("RVX_OLD.DLL", LibraryBytes::none);
        run(c.command);
        EXPECT_EQ(installation.starts(), Starts{other});
        if (c.command == installed) {
            EXPECT_TRUE(installation.contents("RVX_87.DLL") == library_bytes(LibraryBytes::accepts_a))
                << "the library must be installed whatever the command line holds";
        }
    }
}

// Windows hands a program's error mode on to the programs it starts: the
// game starts with the mode the launcher was started with, whatever the
// launcher loaded its libraries under.
TEST_F(LauncherGameStart, TheGameStartsWithTheErrorModeTheLauncherWasStartedWith)
{
    const CallRules as_on_windows;
    for (const UINT mode : starting_error_modes) {
        SCOPED_TRACE("error mode " + std::to_string(mode));
        installation.forget_starts();
        ChildProcess launcher;
        ASSERT_TRUE(
            launcher.start_as_on_windows(installation.launcher_command(), installation.path(), mode, as_on_windows));
        ASSERT_TRUE(launcher.wait_for_all());
        EXPECT_EQ(launcher.exit_code(), 0u);
        ProgramStart game = installation.game_start();
        game.error_mode = mode;
        EXPECT_EQ(installation.starts(), Starts{game});
    }
}

// A start the stand-in game cannot record must not pass for one that never
// came: it ends with a code of its own, and the wait for it says why.
TEST_F(LauncherGameStart, AGameStartThatCannotBeRecordedFailsTheWait)
{
    ASSERT_TRUE(write_file(installation.start_log(), ""));
    const ScopedHandle held = hold_exclusively(installation.start_log());
    ASSERT_TRUE(held);
    ChildProcess launcher;
    ASSERT_TRUE(launcher.start(installation.launcher_command(), installation.path())) << launcher.failure();
    EXPECT_FALSE(launcher.wait_for_all());
    EXPECT_NE(launcher.failure().find("could not record its start, error 32 "), std::string::npos)
        << launcher.failure();
}
