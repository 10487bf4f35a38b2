// The reports the launcher shows: the fatal box and the question, answered
// the way a player would.
#include "binary_file.h"
#include "child_process.h"
#include "error_report.h"
#include "scoped_state.h"
#include "test_files.h"
#include "window_driver.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <future>

namespace {
std::string probe_command(const std::string& arguments)
{
    return "\"" + build_file("report_probe.exe") + "\" " + arguments;
}

}

TEST(ConfirmBox, AnswersAsThePlayerDid)
{
    struct Case {
        const char* title;
        UINT style;
        int shown_buttons[2];
        int hidden_button;
        int answer;
        bool expected;
        bool task_modal;
    };
    const Case cases[] = {
        {"default, Yes", 0, {IDYES, IDNO}, IDOK, IDYES, true, true},
        {"default, No", 0, {IDYES, IDNO}, IDOK, IDNO, false, true},
        {"OK/Cancel, OK", MB_OKCANCEL, {IDOK, IDCANCEL}, IDYES, IDOK, true, false},
        {"OK/Cancel, Cancel", MB_OKCANCEL, {IDOK, IDCANCEL}, IDYES, IDCANCEL, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        std::promise<HWND> thread_window;
        auto answered = std::async(std::launch::async, [&] {
            const ThreadWindow other;
            thread_window.set_value(other.window);
            return confirm_box("Shall we?", nullptr, c.style);
        });
        const HWND other = thread_window.get_future().get();
        const HWND box = wait_for_message_box(GetCurrentProcessId(), "Dunmere");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(message_text(box), "Shall we?");
        EXPECT_TRUE(shows_control(box, c.shown_buttons[0]));
        EXPECT_TRUE(shows_control(box, c.shown_buttons[1]));
        EXPECT_FALSE(shows_control(box, c.hidden_button));
        // A task-modal box keeps the player out of the thread's other windows.
        EXPECT_EQ(IsWindowEnabled(other) == FALSE, c.task_modal);
        press_button(box, c.answer);
        EXPECT_EQ(answered.get(), c.expected);
    }
}

class ReadRetry : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A long name: the question must show all of it.
        path = dir / (std::string(150, 'v') + ".dll");
        ASSERT_TRUE(write_file(path, "0123456789"));
        ASSERT_TRUE(file.open_for_reading(path.c_str()));
        file.seek(4, 0);
        // The system cannot write into a read-only page, so the read fails.
        page = static_cast<char*>(VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READONLY));
        ASSERT_NE(page, nullptr);
    }
    void TearDown() override { VirtualFree(page, 0, MEM_RELEASE); }

    // Starts a failing read and returns the question it asks.
    HWND start_read()
    {
        reading = std::async(std::launch::async, [this] { return file.read(page, 6); });
        return wait_for_message_box(GetCurrentProcessId(), "Dunmere");
    }

    TempDir dir;
    std::string path;
    BinaryFile file;
    char* page = nullptr;
    std::future<bool> reading;
};

TEST_F(ReadRetry, YesReadsAgainFromWhereTheReadStarted)
{
    const HWND question = start_read();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(message_text(question), "Error reading file " + path + ", Retry ?");

    // Let the next try succeed, and move the file position away meanwhile.
    DWORD previous = 0;
    VirtualProtect(page, 4096, PAGE_READWRITE, &previous);
    SetFilePointer(file.handle, 0, nullptr, FILE_END);
    press_button(question, IDYES);

    ASSERT_TRUE(reading.get());
    EXPECT_EQ(std::string(page, 6), "456789");
    EXPECT_EQ(file.tell(), 10u);
}

TEST_F(ReadRetry, NoGivesUp)
{
    const HWND question = start_read();
    ASSERT_NE(question, nullptr);
    press_button(question, IDNO);
    EXPECT_FALSE(reading.get());
}

TEST(FatalError, TellsTheDebuggerShowsItsBoxThenEndsThroughTheRuntimesExit)
{
    TempDir markers;
    std::vector<UINT> box_styles;
    ChildProcess probe;
    ASSERT_TRUE(probe.start_debugged(probe_command("fatal \"" + markers.path() + "\""), "",
                                     {record_box_styles(box_styles)})) << probe.failure();
    const HWND box = wait_for_message_box(probe.id(), "Dunmere");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(message_text(box), "Probe 42: failed");
    EXPECT_TRUE(shows_control(box, IDOK));
    EXPECT_FALSE(shows_control(box, IDCANCEL));
    EXPECT_FALSE(probe.wait(200)) << "the process must wait for the player";
    // A debugger, or a log tool, has the report while the box is up: the
    // process may be ended there.
    EXPECT_EQ(probe.debug_output(), (std::vector<std::string>{"Probe 42: failed", "\n"}))
        << "the debugger must have the report before its box is answered";

    press_button(box, IDOK);
    ASSERT_TRUE(probe.wait()) << probe.failure();
    EXPECT_EQ(probe.exit_code(), fatal_exit_code);
    EXPECT_EQ(box_styles, std::vector<UINT>{MB_OK | MB_ICONERROR});
    EXPECT_TRUE(exists(markers / "atexit"));
    EXPECT_TRUE(exists(markers / "destructor"));
}

// The cursor may be hidden when the report comes: by the game, or on a
// system without a mouse, where its display counter starts below zero. The
// report raises the counter before its box and lowers it once the player has
// answered.
TEST(FatalError, ShowsTheCursorForItsBoxAndHidesItAgainOnceAnswered)
{
    TempDir markers;
    std::vector<std::string> calls;
    const StopAt cursor{"user32.dll", "ShowCursor",
                        [&](StoppedCall& call) { calls.push_back(call.argument(0) ? "show cursor" : "hide cursor"); },
                        true};
    const StopAt box{"user32.dll", "MessageBoxA", [&](StoppedCall&) { calls.push_back("box"); }, true};
    ChildProcess probe;
    ASSERT_TRUE(probe.start_debugged(probe_command("fatal \"" + markers.path() + "\""), "", {cursor, box}))
        << probe.failure();
    const HWND shown = wait_for_message_box(probe.id(), "Dunmere");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(calls, (std::vector<std::string>{"show cursor", "box"}))
        << "the cursor must be shown before the box, and stay shown while it is up";

    press_button(shown, IDOK);
    ASSERT_TRUE(probe.wait()) << probe.failure();
    EXPECT_EQ(calls, (std::vector<std::string>{"show cursor", "box", "hide cursor"}))
        << "the cursor must be hidden again once the box is answered";
}

TEST(FatalError, EndsFileOpeningsThatCannotSucceed)
{
    TempDir dir;
    const std::string missing = dir / "RVX_87.DLL";
    const struct {
        std::string arguments;
        std::string text;
    } cases[] = {
        {"open \"" + missing + "\"", "Error opening file " + missing + "."},
        {"long-name", "File : file name is too long."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        ChildProcess probe;
        ASSERT_TRUE(probe.start(probe_command(c.arguments), dir.path())) << probe.failure();
        const HWND box = wait_for_message_box(probe.id(), "Dunmere");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(message_text(box), c.text);
        press_button(box, IDOK);
        ASSERT_TRUE(probe.wait()) << probe.failure();
        EXPECT_EQ(probe.exit_code(), fatal_exit_code);
    }
}
