// The whole chain as a player drives it: Quensel.exe with the real Direct3D
// in the virtual desktop, its dialog, then Velmora.exe and the game.
#include "scoped_state.h"
#include "resources/resource.h"
#include "sample_installation.h"
#include "started_programs.h"
#include "video_settings.h"
#include "window_driver.h"
#include "windows98_rules.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <regex>

namespace {
std::string stored_bytes(const VideoSettings& settings)
{
    return std::string(reinterpret_cast<const char*>(&settings), sizeof settings);
}

constexpr char default_mode[] = "1024 x 768 (32bits) - 60Hz";
constexpr char small_mode[] = "800 x 600 (32bits) - 60Hz";

// Quensel.exe as the player started it, with its dialog once it shows.
struct SettingsTool {
    ChildProcess process;
    HWND dialog = nullptr;

    // Waits for the tool and everything it started; it always ends with 0.
    void expect_finished()
    {
        ASSERT_TRUE(process.wait_for_all()) << process.failure();
        EXPECT_EQ(process.exit_code(), 0u);
    }
    int position_of(const std::string& entry) const
    {
        const std::vector<std::string> entries = list_entries(dialog, IDC_DISPLAY_MODES);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (entries[i] == entry)
                return static_cast<int>(i);
        }
        return -1;
    }
    // Where the defaults put the selection: on the last 1024 x 768 mode.
    int default_position() const
    {
        const std::vector<std::string> entries = list_entries(dialog, IDC_DISPLAY_MODES);
        for (std::size_t i = entries.size(); i-- > 0;) {
            if (entries[i].rfind("1024 x 768", 0) == 0)
                return static_cast<int>(i);
        }
        return -1;
    }
    void choose_mode(const std::string& entry) { choose_entry(dialog, IDC_DISPLAY_MODES, position_of(entry)); }
    // The player's usual change: the small mode without hardware performance.
    void choose_small_mode_without_performance()
    {
        choose_mode(small_mode);
        choose_entry(dialog, IDC_HARDWARE_PERFORMANCE, 1);
    }
};

class GameStartChain : public ::testing::Test {
protected:
    explicit GameStartChain(const std::string& directory = "Velmora") : installation(directory) {}

    void SetUp() override
    {
        key.install(installation.path());
        // The first build declines this processor; the active library is outdated.
        installation.put("RVX_SSE.DLL", LibraryBytes::rejects);
        installation.put("RVX_K3D.DLL", LibraryBytes::accepts_b);
        installation.put("RVX_X87.DLL", LibraryBytes::accepts_c);
        installation.put("RVX_87.DLL", LibraryBytes::accepts_c);
    }

    std::string settings_file() const { return installation.file("VIDEO.DAT"); }

    // Starts the tool, debugged when there are stops, or with every program
    // it starts held to Windows and to the rules when there are rules (started
    // with that error mode), and waits for its dialog.
    void open(SettingsTool& tool, const std::vector<StopAt>& stops = {}, const CallRules* rules = nullptr,
              UINT error_mode = 0) const
    {
        const std::string command = installation.settings_tool_command();
        ASSERT_TRUE(rules != nullptr
                        ? tool.process.start_as_on_windows(command, installation.desktop(), error_mode, *rules, stops)
                    : stops.empty()  ? tool.process.start(command, installation.desktop())
                                     : tool.process.start_debugged(command, installation.desktop(), stops))
            << tool.process.failure();
        tool.dialog = wait_for_window(tool.process.id(), "Velmora", dialog_class);
        ASSERT_NE(tool.dialog, nullptr);
    }
    // Puts the sample program in the launcher's place, to see how it is started.
    void replace_launcher_with_sample() const
    {
        copy_file(build_file("sample_program.exe"), installation.file("Velmora.exe"));
    }
    // The launcher's stand-in as the tool starts it: maximised, with that
    // command line, from that directory, where VIDEO.DAT holds those bytes.
    ProgramStart launcher_start(const std::string& command_line, const std::string& directory,
                                const std::optional<std::string>& settings) const
    {
        return {installation.file("Velmora.exe"), command_line, directory, SW_SHOWMAXIMIZED,
                VER_PLATFORM_WIN32_NT, settings_seen(settings)};
    }

    // VIDEO.DAT holds the stored choice, the launcher ran from the
    // installation directory, and the game it started (told it runs on this
    // platform, as every program here was) inherited that directory and
    // found the choice there; this processor's library is installed.
    void expect_game_started_by_the_launcher(const std::string& stored,
                                             DWORD platform = VER_PLATFORM_WIN32_NT) const
    {
        EXPECT_EQ(read_file(settings_file()), stored);
        ProgramStart game = installation.game_start(stored);
        game.platform = platform;
        EXPECT_EQ(installation.starts(), Starts{game});
        EXPECT_EQ(installation.contents("RVX_87.DLL"), library_bytes(LibraryBytes::accepts_b));
        EXPECT_EQ(installation.contents("RVX_OLD.DLL"), library_bytes(LibraryBytes::accepts_c));
    }

    // The player's usual game start: the small mode without hardware
    // performance is stored, and the launcher starts the game. On Windows 98
    // every program's calls are held to what that system accepts.
    void launch_the_small_mode_without_performance(DWORD platform) const
    {
        const CallRules windows98 = windows98_rules();
        SettingsTool tool;
        open(tool, {}, platform == VER_PLATFORM_WIN32_WINDOWS ? &windows98 : nullptr);
        tool.choose_small_mode_without_performance();
        press_button(tool.dialog, IDC_LAUNCH_GAME);
        tool.expect_finished();
        expect_game_started_by_the_launcher(stored_bytes({800, 600, 32, 60, 0}), platform);
    }

    // The player passes the box about Direct3D and launches from the empty lists.
    void launch_with_a_runtime_that_yields_no_direct3d() const
    {
        copy_file(build_file("fake_d3d9_without_object.dll"), installation.file("d3d9.dll"));
        const DllOverride fake_runtime("Quensel.exe", "d3d9", "native");
        std::vector<UINT> box_styles;
        SettingsTool tool;
        ASSERT_TRUE(tool.process.start_debugged(installation.settings_tool_command(), installation.desktop(),
                                                {record_box_styles(box_styles)})) << tool.process.failure();
        const HWND box = wait_for_message_box(tool.process.id(), "");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(message_text(box), "You haven't installed DirectX 9.0c");
        EXPECT_EQ(window_text(GetWindow(box, GW_OWNER)), "Velmora");
        EXPECT_EQ(box_styles, std::vector<UINT>{MB_OK});
        press_button(box, IDOK);

        tool.dialog = wait_for_window(tool.process.id(), "Velmora", dialog_class);
        ASSERT_NE(tool.dialog, nullptr);
        EXPECT_TRUE(list_entries(tool.dialog, IDC_DISPLAY_MODES).empty());
        EXPECT_TRUE(list_entries(tool.dialog, IDC_HARDWARE_PERFORMANCE).empty());
        press_button(tool.dialog, IDC_LAUNCH_GAME);
        tool.expect_finished();
    }

    SampleInstallation installation;
    InstallKey key;
};
}

TEST_F(GameStartChain, DialogOpensCentredWithTheAdaptersModes)
{
    SettingsTool tool;
    open(tool);
    const std::vector<std::string> modes = list_entries(tool.dialog, IDC_DISPLAY_MODES);
    const std::regex mode_text(R"((800 x 600|1024 x 768) \(32bits\)( - [1-9][0-9]*Hz)?)");
    for (std::size_t i = 0; i < modes.size(); ++i) {
        EXPECT_TRUE(std::regex_match(modes[i], mode_text)) << modes[i];
        EXPECT_LE(entry_value(tool.dialog, IDC_DISPLAY_MODES, static_cast<int>(i)) >> 16, 2);
    }
    ASSERT_GE(tool.position_of(small_mode), 0);
    ASSERT_GE(tool.position_of(default_mode), 0);
    EXPECT_EQ(list_entries(tool.dialog, IDC_HARDWARE_PERFORMANCE),
              (std::vector<std::string>{"Enable", "Disable"}));
    // Without VIDEO.DAT: the last 1024 x 768 mode, and "Enable".
    const int selected = selected_entry(tool.dialog, IDC_DISPLAY_MODES);
    ASSERT_GE(selected, tool.position_of(default_mode));
    EXPECT_EQ(modes[static_cast<std::size_t>(selected)].substr(0, 10), "1024 x 768");
    EXPECT_EQ(selected_entry(tool.dialog, IDC_HARDWARE_PERFORMANCE), 0);

    RECT placed;
    RECT work_area;
    GetWindowRect(tool.dialog, &placed);
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work_area, 0);
    EXPECT_EQ(placed.left, (work_area.left + work_area.right) / 2 - (placed.right - placed.left) / 2);
    EXPECT_EQ(placed.top, (work_area.top + work_area.bottom) / 2 - (placed.bottom - placed.top) / 2);

    press_button(tool.dialog, IDC_CANCEL);
    tool.expect_finished();
}

namespace {
// Whether `upper` lies above `lower` in the desktop's order of windows.
bool comes_above(HWND upper, HWND lower)
{
    for (HWND window = GetTopWindow(nullptr); window != nullptr; window = GetWindow(window, GW_HWNDNEXT)) {
        if (window == upper || window == lower)
            return window == upper;
    }
    return false;
}
}

// The dialog is a window like any other, not kept above the rest: a window
// opened after it, the DirectX setup's or the player's own, comes above it.
TEST_F(GameStartChain, TheDialogIsNotTopmostAndAWindowOpenedAfterItComesAbove)
{
    SettingsTool tool;
    open(tool);
    EXPECT_EQ(GetWindowLongA(tool.dialog, GWL_EXSTYLE) & WS_EX_TOPMOST, 0) << "the dialog is topmost";
    {
        const ThreadWindow later;
        ASSERT_NE(later.window, nullptr);
        EXPECT_TRUE(comes_above(later.window, tool.dialog)) << "a window opened after the dialog stays behind it";
    }
    press_button(tool.dialog, IDC_CANCEL);
    tool.expect_finished();
}

// Laid out with Windows' dialog font metrics (base units 6 x 13 at 96 dpi), the
// dialog shows the whole 400 x 300 picture, and each list sits just under the
// caption painted into the picture for it.
TEST_F(GameStartChain, TheWholePictureShowsWithEachListUnderItsCaption)
{
    SettingsTool tool;
    open(tool);
    RECT client;
    GetClientRect(tool.dialog, &client);
    EXPECT_GE(client.right, 402);
    EXPECT_GE(client.bottom, 302);
    RECT picture;
    GetWindowRect(FindWindowExA(tool.dialog, nullptr, "Static", nullptr), &picture);
    EXPECT_GE(picture.right - picture.left, 400);
    EXPECT_GE(picture.bottom - picture.top, 300);

    // Let the dialog finish painting before its picture is taken.
    Sleep(stretched(500));
    WindowPicture shown;
    ASSERT_TRUE(take_picture(tool.dialog, shown));
    RECT window;
    GetWindowRect(tool.dialog, &window);
    const auto parchment = [](COLORREF colour) {
        return GetRValue(colour) > 190 && GetGValue(colour) > 170 && GetBValue(colour) > 120
               && GetRValue(colour) - GetBValue(colour) > 30;
    };
    for (const int list_id : {IDC_DISPLAY_MODES, IDC_HARDWARE_PERFORMANCE}) {
        RECT list;
        GetWindowRect(GetDlgItem(tool.dialog, list_id), &list);
        const int top = list.top - window.top;
        const int left = list.left - window.left;
        // The caption's lowest row: the first row above the list with its colour.
        int gap = 0;
        for (int above = 1; above <= 16 && gap == 0; ++above) {
            for (int x = left; x < left + 100; ++x) {
                if (parchment(shown.at(x, top - above)))
                    gap = above;
            }
        }
        EXPECT_GE(gap, 2) << "list " << list_id << ": no caption just above it";
        EXPECT_LE(gap, 8) << "list " << list_id << ": its caption is too far above it";
    }

    press_button(tool.dialog, IDC_CANCEL);
    tool.expect_finished();
}

TEST_F(GameStartChain, LeavingTheDialogStoresAndStartsNothing)
{
    const VideoSettings previous{800, 600, 32, 60, 0};
    const struct {
        const char* title;
        std::function<void(HWND)> leave;
    } ways[] = {
        {"Cancel", [](HWND dialog) { press_button(dialog, IDC_CANCEL); }},
        {"Escape", [](HWND dialog) { press_key(dialog, VK_ESCAPE); }},
        {"close box", [](HWND dialog) { click_close_box(dialog); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.title);
        write_file(settings_file(), stored_bytes(previous));
        SettingsTool tool;
        open(tool);
        tool.choose_mode(default_mode);
        choose_entry(tool.dialog, IDC_HARDWARE_PERFORMANCE, 0);
        way.leave(tool.dialog);
        tool.expect_finished();
        EXPECT_EQ(read_file(settings_file()), stored_bytes(previous));
        EXPECT_EQ(installation.starts(), Starts{});
    }
}

TEST_F(GameStartChain, LaunchStoresTheChoiceAndTheLauncherStartsTheGame)
{
    launch_the_small_mode_without_performance(VER_PLATFORM_WIN32_NT);
}

// Windows 98 SE and Me ran DirectX 9.0c: told they run there (platform 1),
// and held to what those systems accept, the programs store the choice and
// start the game as on NT.
TEST_F(GameStartChain, OnWindows98LaunchStoresTheChoiceAndTheLauncherStartsTheGame)
{
    const ReportedWindowsVersion windows98[] = {
        {"Quensel.exe", "win98"}, {"Velmora.exe", "win98"}, {"VLM.EXE", "win98"}};
    launch_the_small_mode_without_performance(VER_PLATFORM_WIN32_WINDOWS);
}

TEST_F(GameStartChain, DefaultBringsBackTheDefaultChoice)
{
    SettingsTool tool;
    open(tool);
    tool.choose_small_mode_without_performance();
    press_button(tool.dialog, IDC_DEFAULT);
    press_button(tool.dialog, IDC_LAUNCH_GAME);
    tool.expect_finished();

    const std::optional<std::string> stored = read_file(settings_file());
    ASSERT_TRUE(stored.has_value() && stored->size() == sizeof(VideoSettings));
    VideoSettings settings;
    std::memcpy(&settings, stored->data(), sizeof settings);
    EXPECT_EQ(settings.width, 1024u);
    EXPECT_EQ(settings.height, 768u);
    EXPECT_EQ(settings.bits_per_pixel, 32u);
    EXPECT_EQ(settings.hardware_performance, 1);
    expect_game_started_by_the_launcher(*stored);
}

// A VIDEO.DAT that another program is still writing (a file restore, a
// second tool) may be half written: it is not read, and the defaults show.
TEST_F(GameStartChain, TheStoredChoiceIsPreselectedUnlessItIsStillBeingWritten)
{
    const struct {
        const char* title;
        bool being_written;
    } cases[] = {
        {"stored", false},
        {"still being written: the defaults", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        write_file(settings_file(), stored_bytes({800, 600, 32, 60, 0}));
        const ScopedHandle writer = c.being_written ? hold_for_writing(settings_file()) : ScopedHandle();
        ASSERT_EQ(static_cast<bool>(writer), c.being_written);
        SettingsTool tool;
        open(tool);
        const int mode = c.being_written ? tool.default_position() : tool.position_of(small_mode);
        ASSERT_GE(mode, 0);
        EXPECT_EQ(selected_entry(tool.dialog, IDC_DISPLAY_MODES), mode);
        EXPECT_EQ(selected_entry(tool.dialog, IDC_HARDWARE_PERFORMANCE), c.being_written ? 0 : 1);
        press_button(tool.dialog, IDC_CANCEL);
        tool.expect_finished();
    }
}

TEST_F(GameStartChain, AStoredModeNoLongerOfferedIsKeptWhenThePlayerPicksNone)
{
    write_file(settings_file(), stored_bytes({1280, 1024, 32, 60, 0}));
    SettingsTool tool;
    open(tool);
    EXPECT_EQ(selected_entry(tool.dialog, IDC_DISPLAY_MODES), -1);
    EXPECT_EQ(selected_entry(tool.dialog, IDC_HARDWARE_PERFORMANCE), 1);
    press_button(tool.dialog, IDC_LAUNCH_GAME);
    tool.expect_finished();

    expect_game_started_by_the_launcher(stored_bytes({1280, 1024, 32, 60, 0}));
}

// The launcher, and the game after it, find the new choice stored when they
// start. Whatever the tool started before it stores the choice is let run
// to its end first, so that it could only have seen the previous choice.
TEST_F(GameStartChain, TheLauncherStartsMaximisedFromTheInstallationDirectoryOnceTheChoiceIsStored)
{
    replace_launcher_with_sample();
    write_file(settings_file(), stored_bytes({1024, 768, 32, 60, 1}));
    SettingsTool tool;
    bool storing = false;
    const StopAt at_store{"kernel32.dll", "CreateFileA",
                          [&](StoppedCall& call) {
                              if (call.argument(1) != GENERIC_WRITE || call.text_argument(0) != settings_file())
                                  return;
                              storing = true;
                              wait_for_programs_started_by(tool.process.id());
                          },
                          true};
    open(tool, {at_store});
    tool.choose_small_mode_without_performance();
    press_button(tool.dialog, IDC_LAUNCH_GAME);
    tool.expect_finished();

    ASSERT_TRUE(storing) << "the choice was never stored";
    const std::string stored = stored_bytes({800, 600, 32, 60, 0});
    EXPECT_EQ(read_file(settings_file()), stored);
    EXPECT_EQ(installation.starts(), Starts{launcher_start("\"" + installation.file("Velmora.exe") + "\"",
                                                           installation.path(), stored)});
}

// A list whose chosen entry's value cannot be read at "Launch Game" tells
// nothing: the stored choice stays, and an option off is never taken for on.
TEST_F(GameStartChain, AChoiceWhoseValueCannotBeReadKeepsTheStoredOne)
{
    const std::string stored = stored_bytes({1024, 768, 32, 60, 0});
    write_file(settings_file(), stored);
    std::atomic<bool> launching{false};
    constexpr int send_message_arguments = 4;
    const StopAt refusing{"user32.dll", "SendMessageA",
                          [&](StoppedCall& call) {
                              if (launching && call.argument(1) == CB_GETITEMDATA)
                                  call.return_now(static_cast<ULONG_PTR>(CB_ERR), NO_ERROR, send_message_arguments);
                          },
                          true};
    SettingsTool tool;
    open(tool, {refusing});
    ASSERT_EQ(selected_entry(tool.dialog, IDC_HARDWARE_PERFORMANCE), 1);
    launching = true;
    press_button(tool.dialog, IDC_LAUNCH_GAME);
    tool.expect_finished();

    EXPECT_EQ(read_file(settings_file()), stored);
}

// Windows hands a program's error mode on to the programs it starts: the
// mode a front end started the tool with is the launcher's, whatever the
// tool loaded Direct3D under.
TEST_F(GameStartChain, TheLauncherStartsWithTheErrorModeTheToolWasStartedWith)
{
    replace_launcher_with_sample();
    const CallRules as_on_windows;
    for (const UINT mode : starting_error_modes) {
        SCOPED_TRACE("error mode " + std::to_string(mode));
        installation.forget_starts();
        SettingsTool tool;
        open(tool, {}, &as_on_windows, mode);
        press_button(tool.dialog, IDC_LAUNCH_GAME);
        tool.expect_finished();
        ProgramStart launcher = launcher_start("\"" + installation.file("Velmora.exe") + "\"", installation.path(),
                                               read_file(settings_file()));
        launcher.error_mode = mode;
        EXPECT_EQ(installation.starts(), Starts{launcher});
    }
}

TEST_F(GameStartChain, WithoutARecordedDirectoryTheSettingsAndLauncherAreFoundByName)
{
    key.remove("Path");
    replace_launcher_with_sample();
    SettingsTool tool;
    open(tool);
    press_button(tool.dialog, IDC_LAUNCH_GAME);
    tool.expect_finished();

    const std::optional<std::string> stored = read_file(installation.desktop() + "\\VIDEO.DAT");
    EXPECT_TRUE(stored.has_value());
    EXPECT_FALSE(exists(settings_file()));
    EXPECT_EQ(installation.starts(), Starts{launcher_start("\"Velmora.exe\"", installation.desktop(), stored)});
}

TEST_F(GameStartChain, ARuntimeThatYieldsNoDirect3DIsReportedOverTheDialog)
{
    launch_with_a_runtime_that_yields_no_direct3d();
    expect_game_started_by_the_launcher(stored_bytes({1024, 768, 32, 0, 1}));
}

TEST_F(GameStartChain, WithoutDirect3DTheStoredChoiceIsKept)
{
    const std::string stored = stored_bytes({800, 600, 32, 60, 0});
    write_file(settings_file(), stored);
    launch_with_a_runtime_that_yields_no_direct3d();
    expect_game_started_by_the_launcher(stored);
}

TEST_F(GameStartChain, APathWithADoubleQuoteStartsNothingFromIt)
{
    // The quote would end the quoting of the command early and start this.
    const std::string evil = installation.root().make_dir("evil") + "\\evil.exe";
    copy_file(build_file("sample_program.exe"), evil);
    key.set("Path", evil + "\"");
    SettingsTool tool;
    open(tool);
    press_button(tool.dialog, IDC_LAUNCH_GAME);
    tool.expect_finished();

    // As without a recorded directory: the choice goes to the current one,
    // and the launcher found by name starts the game there; nothing else starts.
    const std::optional<std::string> stored = read_file(installation.desktop() + "\\VIDEO.DAT");
    EXPECT_TRUE(stored.has_value());
    EXPECT_EQ(installation.starts(), Starts{installation.game_start_in(installation.desktop(), stored)});
}

class GameStartChainWithABlank : public GameStartChain {
protected:
    GameStartChainWithABlank() : GameStartChain("Velmora Games\\Velmora") {}
};

TEST_F(GameStartChainWithABlank, AProgramAtTheUnquotedPrefixNeverRuns)
{
    const std::string planted = installation.root() / "Velmora.exe";
    copy_file(build_file("sample_program.exe"), planted);
    SettingsTool tool;
    open(tool);
    press_button(tool.dialog, IDC_LAUNCH_GAME);
    tool.expect_finished();

    // The game alone, started by the launcher: never the planted program.
    expect_game_started_by_the_launcher(read_file(settings_file()).value_or(""));
}
