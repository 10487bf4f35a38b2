// Quensel.exe's start-up checks, as the player meets them.
#include "scoped_state.h"
#include "sample_installation.h"
#include "window_driver.h"
#include "windows98_rules.h"

#include <gtest/gtest.h>

#include <memory>

namespace {
constexpr char directx_missing[] = "You haven't installed DirectX 9.0c";
constexpr char game_missing[] = "You haven't installed Velmora";

class SettingsToolEntry : public ::testing::Test {
protected:
    void SetUp() override { key.install(installation.path()); }

    // Puts the sample program where the tool looks for the DirectX setup.
    void plant_directx_setup() const
    {
        installation.root().make_dir("desktop\\DirectX9");
        copy_file(build_file("sample_program.exe"), installation.desktop() + "\\DirectX9\\dxsetup.exe");
    }
    // A d3d9.dll of the tests' own beside the tool, used instead of Wine's.
    void use_fake_direct3d(const std::string& fake)
    {
        copy_file(build_file(fake), installation.file("d3d9.dll"));
        direct3d_override = std::make_unique<DllOverride>("Quensel.exe", "d3d9", "native");
    }
    void disable_direct3d()
    {
        direct3d_override = std::make_unique<DllOverride>("Quensel.exe", "d3d9", "");
    }

    // Where the player starts the tool from.

    // Starts the tool, checks that it shows just this box, one OK button and
    // no icon, and closes it. The stops see the calls the tool makes; with
    // rules, every program it starts is held to Windows and to them.
    void expect_only_box(const std::string& text, std::vector<StopAt> stops = {}, const CallRules* rules = nullptr)
    {
        box_styles.clear();
        stops.push_back(record_box_styles(box_styles));
        ChildProcess tool;
        const std::string command = installation.settings_tool_command();
        ASSERT_TRUE(rules != nullptr ? tool.start_as_on_windows(command, installation.desktop(), 0, *rules, stops)
                                     : tool.start_debugged(command, installation.desktop(), stops))
            << tool.failure();
        const HWND box = wait_for_message_box(tool.id(), "");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(message_text(box), text);
        EXPECT_TRUE(shows_control(box, IDOK));
        EXPECT_FALSE(shows_control(box, IDCANCEL));
        EXPECT_EQ(installation.starts(), Starts{}) << "nothing starts before the box is closed";
        press_button(box, IDOK);
        ASSERT_TRUE(tool.wait_for_all()) << tool.failure();
        EXPECT_EQ(tool.exit_code(), 0u);
        EXPECT_EQ(box_styles, std::vector<UINT>{MB_OK});
    }

    std::string setup_program() const { return installation.desktop() + "\\DirectX9\\dxsetup.exe"; }

    // The setup program as the tool creates it: from the player's folder, as
    // given, told it runs on this platform, as the tool was, and left to
    // show itself as the system's default says.
    ProgramStart setup_start(DWORD platform = VER_PLATFORM_WIN32_NT) const
    {
        return {setup_program(), "DirectX9\\dxsetup.exe", installation.desktop(), -1, platform, settings_seen({})};
    }
    // Nothing started, or the setup program alone.
    void expect_setup_start(bool started, DWORD platform) const
    {
        EXPECT_EQ(installation.starts(), started ? Starts{setup_start(platform)} : Starts{});
    }

    // Without Direct3D the tool reports it and starts the DirectX setup. On
    // Windows 98 every program's calls are held to what that system accepts.
    void expect_directx_setup_started(DWORD platform)
    {
        plant_directx_setup();
        disable_direct3d();
        const CallRules windows98 = windows98_rules();
        expect_only_box(directx_missing, {}, platform == VER_PLATFORM_WIN32_WINDOWS ? &windows98 : nullptr);
        expect_setup_start(true, platform);
    }

    std::vector<UINT> box_styles;

    SampleInstallation installation;
    InstallKey key;
    std::unique_ptr<DllOverride> direct3d_override;
};
}

TEST_F(SettingsToolEntry, WithoutDirect3DItReportsAndStartsTheDirectXSetup)
{
    expect_directx_setup_started(VER_PLATFORM_WIN32_NT);
}

// Windows 95, 98 and Me (platform 1), held to what they accept, get the
// setup program as NT does.
TEST_F(SettingsToolEntry, OnWindows98ItReportsAndStartsTheDirectXSetup)
{
    const ReportedWindowsVersion windows98[] = {{"Quensel.exe", "win98"}, {"dxsetup.exe", "win98"}};
    expect_directx_setup_started(VER_PLATFORM_WIN32_WINDOWS);
}

// Windows 98 and NT 4.0 before Service Pack 6 refuse the extended version
// structure: the tool asks again with the basic one, and that answer decides.
// When the system refuses both, nothing starts.
TEST_F(SettingsToolEntry, ASystemThatRefusesTheExtendedVersionStructureStillGetsTheSetup)
{
    plant_directx_setup();
    disable_direct3d();
    const ReportedWindowsVersion windows98[] = {{"Quensel.exe", "win98"}, {"dxsetup.exe", "win98"}};
    constexpr DWORD extended_size = sizeof(OSVERSIONINFOEXA);
    constexpr DWORD basic_size = sizeof(OSVERSIONINFOA);
    const struct {
        const char* title;
        bool refuses_basic;
        bool started;
    } cases[] = {
        {"extended structure refused, as on Windows 98", false, true},
        {"both structures refused", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        installation.forget_starts();
        // Each size the tool asks with; a refused one is made a size no
        // system knows, so that the system's own call fails.
        std::vector<DWORD> sizes;
        const StopAt asking{"kernel32.dll", "GetVersionExA",
                            [&](StoppedCall& call) {
                                const DWORD size = call.pointed_value(0);
                                sizes.push_back(size);
                                if (size == extended_size || c.refuses_basic)
                                    call.set_pointed_value(0, 1);
                            },
                            true};
        // What the tool asks to start, whether or not it starts.
        std::vector<std::string> requested;
        const StopAt creating{"kernel32.dll", "CreateProcessA",
                              [&](StoppedCall& call) { requested.push_back(call.text_argument(0)); }, true};
        expect_only_box(directx_missing, {asking, creating});
        EXPECT_EQ(sizes, (std::vector<DWORD>{extended_size, basic_size}))
            << "a refused extended structure must be followed by one request with the basic one";
        EXPECT_EQ(requested, c.started ? std::vector<std::string>{"DirectX9\\dxsetup.exe"}
                                       : std::vector<std::string>{});
        expect_setup_start(c.started, VER_PLATFORM_WIN32_WINDOWS);
    }
}

TEST_F(SettingsToolEntry, Direct3DIsCheckedBeforeTheInstallation)
{
    key.remove("Version");
    disable_direct3d();
    expect_only_box(directx_missing);
    EXPECT_EQ(installation.starts(), Starts{});
}

TEST_F(SettingsToolEntry, ARuntimeWithoutItsEntryPointCountsAsMissing)
{
    plant_directx_setup();
    use_fake_direct3d("fake_d3d9_without_create.dll");
    expect_only_box(directx_missing);
    EXPECT_EQ(installation.starts(), Starts{setup_start()});
}

TEST_F(SettingsToolEntry, WithoutASetupProgramNothingMoreHappens)
{
    disable_direct3d();
    expect_only_box(directx_missing);
    EXPECT_EQ(installation.starts(), Starts{});
}

TEST_F(SettingsToolEntry, OnlyVersionOneHundredCountsAsInstalled)
{
    plant_directx_setup();
    for (const char* version : {"1.0", "1.000", " 1.00", "1.00 ", ""}) {
        SCOPED_TRACE(version);
        key.set("Version", version);
        expect_only_box(game_missing);
    }
    key.remove("Version");
    expect_only_box(game_missing);
    EXPECT_EQ(installation.starts(), Starts{}) << "the setup program is for DirectX only";
}

TEST_F(SettingsToolEntry, WithoutAnInstallationKeyTheGameIsMissing)
{
    key.uninstall();
    expect_only_box(game_missing);
}

// Windows Vista and later refuse to create the setup program, which asks for
// administrator rights: the shell starts it then, asking the player for them.
// Any other refusal starts nothing.
TEST_F(SettingsToolEntry, ASetupThatNeedsElevationIsStartedThroughTheShell)
{
    plant_directx_setup();
    disable_direct3d();
    // Shown normally, for the player to see it once the rights are granted.
    ProgramStart through_the_shell = setup_start();
    through_the_shell.show = SW_SHOWNORMAL;
    constexpr DWORD elevation_required = 740;
    const struct {
        const char* title;
        DWORD error;
        bool started;
    } cases[] = {
        {"elevation required", elevation_required, true},
        {"access denied", ERROR_ACCESS_DENIED, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        installation.forget_starts();
        bool refused = false;
        const StopAt creating{"kernel32.dll", "CreateProcessA", [&](StoppedCall& call) {
                                  constexpr int create_process_arguments = 10;
                                  call.return_now(FALSE, c.error, create_process_arguments);
                                  refused = true;
                              }};
        expect_only_box(directx_missing, {creating});
        ASSERT_TRUE(refused);
        const Starts starts = installation.starts();
        if (!c.started) {
            EXPECT_EQ(starts, Starts{});
            continue;
        }
        ASSERT_EQ(starts.size(), 1u) << "the setup did not start once";
        // The shell names the program on its command line as it likes: in
        // full on Windows, as given under some Wines; either way the setup
        // must find itself there, with nothing after it.
        const ProgramStart& seen = starts.front();
        EXPECT_TRUE(same_path(program_named(seen), setup_program()))
            << "the command line [" << seen.command_line << "] names " << program_named(seen);
        EXPECT_EQ(arguments_of(seen), "") << "the command line [" << seen.command_line << "]";
        through_the_shell.command_line = seen.command_line;
        EXPECT_EQ(seen, through_the_shell);
    }
}

// A player without administrator rights may only read the key: asking for
// more would fail on Windows, and the game would count as not installed.
TEST_F(SettingsToolEntry, TheInstallationKeyIsOnlyRead)
{
    key.set("Version", "1.0");
    std::vector<ULONG_PTR> accesses;
    const StopAt opening{"advapi32.dll", "RegOpenKeyExA",
                         [&](StoppedCall& call) {
                             if (call.text_argument(1) == "Software\\Tarsica Software\\Velmora"
                                 && call.argument(0) == reinterpret_cast<ULONG_PTR>(HKEY_LOCAL_MACHINE))
                                 accesses.push_back(call.argument(3));
                         },
                         true};
    expect_only_box(game_missing, {opening});
    EXPECT_EQ(accesses, std::vector<ULONG_PTR>{KEY_READ});
}

// A damaged runtime, or one whose dependencies are missing, can bring up a
// system box when it is loaded; it is loaded with those boxes off, and the
// tool's own error mode is back before it shows anything.
TEST_F(SettingsToolEntry, TheRuntimeIsLoadedWithoutSystemBoxes)
{
    use_fake_direct3d("fake_d3d9_without_create.dll");
    UINT mode_before_the_box = 0;
    const StopAt setting{"kernel32.dll", "SetErrorMode",
                         [&](StoppedCall& call) {
                             if (box_styles.empty())
                                 mode_before_the_box = static_cast<UINT>(call.argument(0));
                         },
                         true};
    expect_only_box(directx_missing, {setting});

    const std::vector<LibraryLoad> loads = installation.library_loads();
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].library, installation.file("d3d9.dll"));
    EXPECT_TRUE(loads[0].error_mode & SEM_FAILCRITICALERRORS);
    // Wine starts every program with error mode 0.
    EXPECT_EQ(mode_before_the_box, 0u);
}
