// What the launcher starts: the game, or the command its own command line names.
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

TEST_F(LauncherGameStart, StartsTheCommandItIsGivenInsteadOfTheGame)
{
    const std::string commands[] = {
        installation.launcher_command("OTHER.EXE -window \"saved game\""),
        "Velmora.exe   OTHER.EXE -window \"saved game\"",
    };
    ProgramStart other = installation.game_start();
    other.program = installation.file("OTHER.EXE");
    other.command_line = "OTHER.EXE -window \"saved game\"";
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        installation.forget_starts();
        run(command);
        EXPECT_EQ(installation.starts(), Starts{other});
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
