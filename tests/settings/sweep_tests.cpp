// Every call Quensel.exe makes to Windows, failed in turn, from its start to
// the player's "Launch Game" or "Cancel", or to the box it shows instead of
// its dialog: VIDEO.DAT keeps its bytes or takes the player's choice, no
// other file on the drive changes, the installation key is never written,
// the dialog shows where the player sees it, and the launcher and the
// DirectX setup start as they are made to.
#include "resources/resource.h"
#include "sample_installation.h"
#include "scoped_state.h"
#include "sweep_test.h"
#include "video_settings.h"
#include "window_driver.h"
#include "windows98_rules.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <optional>
#include <ostream>
#include <set>

namespace {
constexpr char small_mode[] = "800 x 600 (32bits) - 60Hz";
constexpr char default_mode[] = "1024 x 768 (32bits) - 60Hz";
constexpr char directx_missing[] = "You haven't installed DirectX 9.0c";
constexpr char game_missing[] = "You haven't installed Velmora";
// Calls that, failing after "Launch Game", leave VIDEO.DAT as it was: those
// that read the lists or store the file.
const std::set<std::string> storing_calls = {"GetDlgItem", "CreateFileA", "WriteFile", "CloseHandle"};
// Calls that read a list's choice: failing after "Launch Game", they leave
// that list's part of VIDEO.DAT as loaded, or the default.
const std::set<std::string> choice_reads = {"IDirect3D9::EnumAdapterModes", "SendMessageA(CB_GETITEMDATA)"};
// Calls that make or read the lists: failing, they may leave a list
// without the entry that would be chosen, or without any.
const std::set<std::string> list_calls = {"GetDlgItem",
                                          "SendMessageA(CB_ADDSTRING)",
                                          "SendMessageA(CB_SETITEMDATA)",
                                          "SendMessageA(CB_GETCOUNT)",
                                          "SendMessageA(CB_GETITEMDATA)",
                                          "IDirect3D9::GetAdapterModeCount",
                                          "IDirect3D9::EnumAdapterModes",
                                          "IDirect3D9::CheckDeviceType",
                                          "IDirect3D9::CheckDeviceFormat",
                                          "IDirect3D9::CheckDepthStencilMatch"};
// Calls without which the dialog answers no button, as it cannot find its
// object; and those without which it cannot end either.
const std::set<std::string> answering_calls = {"GetWindowLongA", "GetWindowLongPtrA"};
const std::set<std::string> closing_calls = {"EndDialog", "GetWindowLongA", "GetWindowLongPtrA"};
// Calls whose failure makes Direct3D missing, or the game.
const std::set<std::string> direct3d_calls = {"LoadLibraryA", "GetProcAddress", "Direct3DCreate9"};
const std::set<std::string> installation_calls = {"LoadStringA", "RegOpenKeyExA", "RegQueryValueExA"};
// Calls on the way from the DirectX box to the setup's start.
const std::set<std::string> setup_calls = {"GetVersionExA", "GetFileAttributesA", "CreateProcessA",
                                           "LoadLibraryA",  "GetProcAddress",     "ShellExecuteA"};
// Where the tool finds the DirectX setup: in its current directory.
constexpr char setup_program[] = "DirectX9\\dxsetup.exe";

bool any_failed(const std::set<std::string>& failed, const std::set<std::string>& calls)
{
    return std::any_of(calls.begin(), calls.end(), [&](const std::string& call) { return failed.count(call) != 0; });
}

std::string stored_bytes(const VideoSettings& settings)
{
    return std::string(reinterpret_cast<const char*>(&settings), sizeof settings);
}

const std::string stored_choice = stored_bytes({1024, 768, 32, 60, 1});
// The player's pick: the small mode without hardware performance.
const std::string picked_choice = stored_bytes({800, 600, 32, 60, 0});
// What "Launch Game" stores when there was nothing to pick and no stored choice.
const std::string default_choice = stored_bytes({1024, 768, 32, 0, 1});

// What the player's folder holds of the DirectX setup: nothing, the setup,
// or one that asks for administrator rights, which Windows Vista and later
// refuse to create.
enum class Setup { none, present, needs_elevation };

// The Direct3D 9 runtime the system has: none, Wine's own, or the tests'
// stand-in for a player's machine, whose adapter has modes of many
// resolutions (tests/samples/stand_in_d3d9.cpp), in the system's place.
// Wine's sets up OpenGL at every start of the dialog, a third of a run's
// time natively and over half of it under CPU emulation: the states that
// launch the game open their dialog over the stand-in.
enum class Runtime { none, wines, stand_in };

struct SettingsState {
    const char* name;
    bool stored;
    // "Launch Game" rather than "Cancel", where the dialog opens.
    bool launch;
    Runtime runtime = Runtime::wines;
    bool installed = true;
    Setup setup = Setup::none;
    // Wine told to be Windows 98, and its calls held to what that system accepts.
    bool windows98 = false;

    bool direct3d() const { return runtime != Runtime::none; }
    bool opens_dialog() const { return direct3d() && installed; }
    // The box the tool shows instead of its dialog.
    const char* box() const { return !direct3d() ? directx_missing : !installed ? game_missing : nullptr; }
};

// How the test's output names a state.
void PrintTo(const SettingsState& state, std::ostream* out)
{
    *out << state.name;
}

const SettingsState states[] = {
    {"launch-with-stored-choice", true, true, Runtime::stand_in},
    {"launch-without-stored-choice", false, true, Runtime::stand_in},
    {"cancel", true, false},
    {"without-direct3d", true, false, Runtime::none},
    {"without-direct3d-with-setup", true, false, Runtime::none, true, Setup::present},
    {"setup-needing-elevation", true, false, Runtime::none, true, Setup::needs_elevation},
    // The setup lies there, and must not start for a game that is missing.
    {"without-installation-key", true, false, Runtime::wines, false, Setup::present},
    // Windows 98 refuses the extended version structure: the tool asks
    // again with the basic one before it starts the setup.
    {"without-direct3d-as-windows-98", true, false, Runtime::none, true, Setup::present, true},
};

// Windows Vista and later refuse to create a program that asks for
// administrator rights, as this setup does.
CallRules refusing_the_setup_without_elevation()
{
    CallRules rules;
    rules.functions = {"CreateProcessA"};
    rules.apply = [](const std::string&, const TracedCall& call, StoppedCall& stopped) {
        // The headers of this compiler lack Windows Vista's code for it.
        constexpr DWORD elevation_required = 740;
        constexpr int create_process_arguments = 10;
        if (call.function == "CreateProcessA" && stopped.text_argument(0) == setup_program)
            stopped.return_now(FALSE, elevation_required, create_process_arguments);
    };
    return rules;
}

// The system the tool runs on where it is not the one Wine is by default.
CallRules system_rules(const SettingsState& state)
{
    if (state.windows98)
        return windows98_rules();
    if (state.setup == Setup::needs_elevation)
        return refusing_the_setup_without_elevation();
    return {};
}

// The display-mode entry and hardware-performance position a record selects
// when the dialog opens: its own where it is a whole record (no entry when
// its mode is not offered), else the defaults.
std::pair<std::string, int> preselection(const std::optional<std::string>& bytes,
                                         const std::vector<std::string>& modes)
{
    if (!bytes || bytes->size() != sizeof(VideoSettings))
        return {default_mode, 0};
    VideoSettings settings{};
    std::memcpy(&settings, bytes->data(), sizeof settings);
    char mode[64];
    std::snprintf(mode, sizeof mode, "%u x %u (32bits) - %uHz", settings.width, settings.height,
                  settings.refresh_rate);
    const bool offered = std::find(modes.begin(), modes.end(), mode) != modes.end();
    return {offered ? mode : "", settings.hardware_performance == 0 ? 1 : 0};
}

// What the dialog's two lists show, read once: every read of another
// program's window is a round trip through the Wine server.
struct ShownLists {
    explicit ShownLists(HWND dialog)
        : modes(list_entries(dialog, IDC_DISPLAY_MODES)), options(list_entries(dialog, IDC_HARDWARE_PERFORMANCE))
    {
        read_choice(dialog);
    }
    // Reads again which entry of each list is chosen.
    void read_choice(HWND dialog)
    {
        mode_position = selected_entry(dialog, IDC_DISPLAY_MODES);
        option_position = selected_entry(dialog, IDC_HARDWARE_PERFORMANCE);
    }
    // The display-mode entry chosen, "" for none.
    std::string mode() const
    {
        return mode_position >= 0 && static_cast<std::size_t>(mode_position) < modes.size() ? modes[mode_position]
                                                                                            : "";
    }
    // The hardware-performance option chosen, as its position in the whole
    // list ("Enable", "Disable"), even where an entry could not be listed;
    // -1 for none.
    int option() const
    {
        if (option_position < 0 || static_cast<std::size_t>(option_position) >= options.size())
            return -1;
        return options[option_position] == "Disable" ? 1 : 0;
    }

    std::vector<std::string> modes;
    std::vector<std::string> options;
    int mode_position = -1;
    int option_position = -1;
};

bool inside_work_area(HWND dialog)
{
    RECT place{};
    RECT work_area{};
    return GetWindowRect(dialog, &place) && SystemParametersInfoA(SPI_GETWORKAREA, 0, &work_area, 0)
           && place.left >= work_area.left && place.top >= work_area.top && place.right <= work_area.right
           && place.bottom <= work_area.bottom;
}

// What the player did in one run's dialog.
struct PlayerTurn {
    bool dialog_opened = false;
    // The failing call came before the player pressed the button.
    bool failed_before_press = false;
    // How many calls the program had made when the player pressed it.
    std::size_t calls_before_press = 0;
    // What the dialog showed chosen at "Launch Game": the display-mode
    // entry ("" for none) and the hardware-performance position (-1 for none).
    std::string mode;
    int performance = -1;
    // The dialog was still open after the player's button; it would not
    // close even at "Cancel", and the player ended the tool.
    bool open_after_press = false;
    bool ended_by_player = false;
};

// The record "Launch Game" stores for what the dialog showed: the chosen
// entries, and for a list with nothing chosen, that part of `base`.
std::string stored_for(const PlayerTurn& turn, const std::string& base)
{
    VideoSettings settings{};
    std::memcpy(&settings, base.data(), sizeof settings);
    unsigned width = 0;
    unsigned height = 0;
    unsigned refresh_rate = 0;
    const int fields = std::sscanf(turn.mode.c_str(), "%u x %u (32bits) - %uHz", &width, &height, &refresh_rate);
    if (fields >= 2) {
        settings.width = width;
        settings.height = height;
        settings.refresh_rate = fields == 3 ? refresh_rate : 0;
    }
    settings.bits_per_pixel = 32;
    if (turn.performance >= 0)
        settings.hardware_performance = turn.performance == 0 ? 1 : 0;
    return stored_bytes(settings);
}

// The calls VIDEO.DAT's load makes: one that fails leaves the dialog on the
// defaults.
const std::set<std::string> loading_calls = {"LoadStringA", "RegOpenKeyExA", "RegQueryValueExA",
                                             "FindFirstFileA", "CreateFileA",  "GetFileSize",
                                             "ReadFile"};

// What a run may not change in its installation's temporary folder: its
// files read whole, and its files and folders listed.
struct WatchedFiles {
    Files beside;
    Listing folder;
};

// The player's folders that Wine links to the host's home directory, off
// the prefix's drive: listed, not entered.
const char* const linked_to_the_home[] = {"Desktop", "Documents", "Downloads", "Music", "Pictures", "Videos",
                                          "AppData\\Roaming\\Microsoft\\Windows\\Templates"};

// The system's Direct3D 9 runtime.
std::string system_runtime()
{
    return system_directory() + "\\d3d9.dll";
}

// The tests' stand-in runtime in the place of the system's Direct3D 9, for
// the settings tool; the system's own comes back when the object goes.
class StandInSystemRuntime {
public:
    StandInSystemRuntime() : wines_(system_runtime()), native_("Quensel.exe", "d3d9", "native")
    {
        EXPECT_TRUE(wines_.moved()) << "Wine's runtime could not be moved aside";
        copy_file(build_file("stand_in_d3d9.dll"), system_runtime());
    }

private:
    ScopedFileAside wines_;
    DllOverride native_;
};

// Runs of the settings tool in one state, each in an installation of its own.
class SettingsRuns {
public:
    explicit SettingsRuns(const SettingsState& state) : state(state), system(system_rules(state))
    {
        // Wine's runtime, as a state killed over the stand-in may have left it.
        put_back_left_aside(system_runtime());
        if (!state.direct3d())
            no_direct3d.emplace("Quensel.exe", "d3d9", "");
        if (state.runtime == Runtime::stand_in)
            stand_in.emplace();
        if (state.windows98)
            reported_version.emplace("Quensel.exe", "win98");
        // Once the state's runtime is in place.
        drive = listing_of("C:", not_entered());
    }

    // One run with the call failing; false when Wine lost the launcher's
    // start and it is to be made again.
    bool run_failing_once(const SweepRun& run, SweepRecord& record, bool last_attempt) const
    {
        SCOPED_TRACE(run.name());
        PlayerTurn turn;
        std::vector<TracedCall> calls;
        return run_once(&run, record, last_attempt, turn, calls);
    }

    // The calls of a run in which nothing fails, and how many came before
    // the player's last action: all of them where there is no dialog.
    std::vector<TracedCall> census(std::size_t& mark) const
    {
        std::vector<TracedCall> calls;
        again_while_wine_loses_a_start("the census", [&](bool last_attempt) {
            SweepRecord record;
            PlayerTurn turn;
            if (!run_once(nullptr, record, last_attempt, turn, calls))
                return false;
            mark = turn.dialog_opened ? turn.calls_before_press : calls.size();
            return true;
        });
        return calls;
    }

private:
    void prepare(const SampleInstallation& installation) const
    {
        installation.desktop();
        if (state.installed)
            key.install(installation.path());
        // The launcher's stand-in records its start, and the setup's.
        copy_file(build_file("sample_program.exe"), installation.file("Velmora.exe"));
        if (state.stored)
            write_file(installation.file("VIDEO.DAT"), stored_choice);
        if (state.setup != Setup::none) {
            installation.root().make_dir("desktop\\DirectX9");
            copy_file(build_file("sample_program.exe"), setup_path(installation));
        }
    }

    static std::string setup_path(const SampleInstallation& installation)
    {
        return installation.desktop() + "\\" + setup_program;
    }

    // The record's action, then the system's rules on each call it leaves to run.
    CallTrace::Action action_of(SweepRecord& record) const
    {
        return [action = record.action(), rules = system](const TracedCall& call, StoppedCall& stopped) {
            action(call, stopped);
            if (!stopped.returned() && rules.apply)
                rules.apply("Quensel.exe", call, stopped);
        };
    }

    std::vector<std::string> functions_of(const SweepRecord& record) const
    {
        std::vector<std::string> functions = record.traced_functions();
        // None named stands for every one.
        if (!functions.empty())
            functions.insert(functions.end(), system.functions.begin(), system.functions.end());
        return functions;
    }

    // One run, failing the record's call where it has one, with its checks;
    // false when Wine lost a program's start and it is to be made again. A
    // VIDEO.DAT that a clean start already met is not met again.
    bool run_once(const SweepRun* run, SweepRecord& record, bool last_attempt, PlayerTurn& turn,
                  std::vector<TracedCall>& calls) const
    {
        const SampleInstallation installation;
        prepare(installation);
        const std::optional<std::string> before = installation.contents("VIDEO.DAT");
        const WatchedFiles others_before = watched_files(installation, listing_of(installation.root().path()));
        const std::string key_before = key.values();
        CallTrace trace(action_of(record), functions_of(record));
        ChildProcess tool;
        EXPECT_TRUE(tool.start_traced(installation.settings_tool_command(), installation.desktop(), trace))
            << tool.failure();
        if (state.opens_dialog()) {
            if (const HWND dialog = wait_for_window(tool.id(), "Velmora", dialog_class))
                play(tool, dialog, trace, record, turn, before);
        }
        if (!tool.wait_for_all()) {
            ADD_FAILURE() << tool.failure();
            return true;
        }
        if (!last_attempt && trace.start_lost())
            return false;
        calls = trace.calls();
        const std::set<std::string> failed = record.failed_functions();
        const bool lasting = run != nullptr && run->lasting;
        if (turn.ended_by_player) {
            EXPECT_TRUE(any_failed(failed, closing_calls)) << "the dialog would not close, though nothing it "
                                                              "closes with failed";
        } else {
            EXPECT_EQ(tool.exit_code(), 0u) << "the settings tool ended with 0x" << std::hex << tool.exit_code();
        }
        if (state.opens_dialog() && failed.empty()) {
            EXPECT_TRUE(turn.dialog_opened) << "the dialog did not open";
        }
        check_boxes(record.boxes(), failed);
        EXPECT_EQ(key.values(), key_before) << "the installation key was written";
        Starts launchers;
        Starts setups;
        for (const ProgramStart& start : installation.starts()) {
            if (same_path(start.program, installation.file("Velmora.exe")))
                launchers.push_back(start);
            else if (same_path(start.program, setup_path(installation)))
                setups.push_back(start);
            else
                ADD_FAILURE() << "a program the tool is not made to start: " << start.program;
        }
        const bool launched = state.launch && turn.dialog_opened && (!launchers.empty() || failed.count("WinExec"));
        check_settings_file(failed, lasting, before, turn, launched, installation);
        check_other_files(others_before, installation);
        check_launcher_starts(launchers, turn, failed, installation, trace);
        check_setup_starts(setups, failed, lasting, installation);
        if (run != nullptr && state.opens_dialog() && cleaned.insert(installation.contents("VIDEO.DAT")).second)
            check_clean_start(installation);
        return true;
    }

    // The player picks the small mode without hardware performance, where
    // the lists offer them, and presses "Launch Game"; or presses "Cancel".
    // A dialog still open after that is closed, as a player would.
    void play(ChildProcess& tool, HWND dialog, const CallTrace& trace, SweepRecord& record, PlayerTurn& turn,
              const std::optional<std::string>& stored) const
    {
        turn.dialog_opened = true;
        EXPECT_TRUE(inside_work_area(dialog)) << "the dialog lies outside the work area";
        ShownLists shown(dialog);
        check_preselection(shown, stored, record.failed_functions());
        if (state.launch) {
            const auto small = std::find(shown.modes.begin(), shown.modes.end(), small_mode);
            if (small != shown.modes.end())
                choose_entry(dialog, IDC_DISPLAY_MODES, static_cast<int>(small - shown.modes.begin()));
            if (shown.options.size() == 2)
                choose_entry(dialog, IDC_HARDWARE_PERFORMANCE, 1);
            shown.read_choice(dialog);
            turn.mode = shown.mode();
            turn.performance = shown.option();
        }
        turn.failed_before_press = record.failed();
        turn.calls_before_press = trace.calls().size();
        record.mark();
        // The dialog hides as it ends. One still there after its button has
        // had its effect is left with "Cancel", and where even that does
        // nothing, the player ends the tool.
        for (const int button : {state.launch ? IDC_LAUNCH_GAME : IDC_CANCEL, IDC_CANCEL}) {
            EXPECT_TRUE(press_button_and_wait(dialog, button)) << "the dialog did not answer its button";
            if (!IsWindowVisible(dialog))
                return;
            turn.open_after_press = true;
        }
        turn.ended_by_player = true;
        tool.end_task();
    }

    // Filled lists open on the stored choice; where a call of VIDEO.DAT's
    // load failed, on the defaults instead (a VIDEO.DAT that could not be
    // read is not loaded), and the mode list on none only where a list could
    // not be had to select in.
    static void check_preselection(const ShownLists& shown, const std::optional<std::string>& stored,
                                   const std::set<std::string>& failed)
    {
        const std::vector<std::string>& modes = shown.modes;
        const std::size_t options = shown.options.size();
        if (options == 0)
            return;
        const std::string mode = shown.mode();
        const int option = shown.option();
        const std::pair<std::string, int> loaded = preselection(stored, modes);
        const std::pair<std::string, int> defaults = preselection(std::nullopt, modes);
        const bool not_loaded = any_failed(failed, loading_calls);
        const bool lists_cut = any_failed(failed, list_calls);
        EXPECT_TRUE(modes.empty() || mode == loaded.first || ((not_loaded || lists_cut) && mode == defaults.first)
                    || (lists_cut && mode.empty()))
            << "the dialog opened on " << mode << ": neither the stored mode nor the default";
        // An option that could not be listed is not chosen: none is, in its place.
        EXPECT_TRUE(option == loaded.second || (not_loaded && option == defaults.second)
                    || (lists_cut && option < 0 && options < 2))
            << "the dialog opened on option " << option << ": neither the stored option nor the default";
    }

    // The one box the tool shows instead of its dialog, where it can be
    // shown; Direct3D's or the game's where a call finding it failed, and
    // none other.
    void check_boxes(const std::vector<std::string>& boxes, const std::set<std::string>& failed) const
    {
        std::set<std::string> allowed;
        if (state.box() != nullptr)
            allowed.insert(state.box());
        if (any_failed(failed, direct3d_calls))
            allowed.insert(directx_missing);
        if (any_failed(failed, installation_calls))
            allowed.insert(game_missing);
        for (const std::string& box : boxes)
            EXPECT_EQ(allowed.count(box), 1u) << "a box the tool is not made to show here: " << box;
        EXPECT_LE(boxes.size(), 1u) << "more than one box";
        if (state.box() != nullptr && failed.count("MessageBoxA") == 0) {
            EXPECT_EQ(boxes.size(), 1u) << "the tool ended without its box";
        }
    }

    // After "Launch Game" VIDEO.DAT holds the choice the dialog showed,
    // unless a call that read the lists or stored the file failed then.
    void check_settings_file(const std::set<std::string>& failed, bool lasting,
                             const std::optional<std::string>& before, const PlayerTurn& turn, bool launched,
                             const SampleInstallation& installation) const
    {
        const std::optional<std::string> after = installation.contents("VIDEO.DAT");
        // A fault that lasts fails those calls after the press too, when
        // one of them failed before it. A close that fails keeps the file
        // open here, so a later open to store it may fail whenever it came.
        const bool storing_failed = (any_failed(failed, storing_calls) && (lasting || !turn.failed_before_press))
                                    || failed.count("CloseHandle") != 0;
        if (after == before && (!launched || storing_failed))
            return;
        ASSERT_TRUE(after.has_value()) << "VIDEO.DAT was removed";
        if (after->size() < sizeof(VideoSettings)) {
            EXPECT_EQ(failed.count("WriteFile"), 1u) << "VIDEO.DAT was cut short without a failed write";
            return;
        }
        EXPECT_TRUE(launched) << "VIDEO.DAT was written without \"Launch Game\"";
        // A list with nothing chosen, or whose choice could not be read,
        // keeps the stored part, or the default one where the stored choice
        // could not be read.
        std::vector<PlayerTurn> told = {turn};
        if (any_failed(failed, choice_reads) && (lasting || !turn.failed_before_press)) {
            told.push_back(turn);
            told.back().mode.clear();
            told.push_back(turn);
            told.back().performance = -1;
            // A lasting fault fails both lists' reads.
            if (lasting) {
                told.push_back(told.back());
                told.back().mode.clear();
            }
        }
        const bool choice = std::any_of(told.begin(), told.end(), [&](const PlayerTurn& shown) {
            return (before && *after == stored_for(shown, *before)) || *after == stored_for(shown, default_choice);
        });
        EXPECT_TRUE(choice) << "VIDEO.DAT holds not the choice the dialog showed";
    }

    // The path of a file on drive C: from its root, empty for one elsewhere.
    static std::string on_drive(const std::string& path)
    {
        return path.size() > 3 && _strnicmp(path.c_str(), "C:\\", 3) == 0 ? path.substr(3) : "";
    }

    static std::set<std::string> not_entered()
    {
        char profile[MAX_PATH] = {};
        GetEnvironmentVariableA("USERPROFILE", profile, MAX_PATH);
        std::set<std::string> folders;
        for (const char* folder : linked_to_the_home)
            folders.insert(on_drive(profile) + "\\" + folder);
        return folders;
    }

    // The installation's temporary folder, with its listing there, but the
    // installation's VIDEO.DAT and the tests' own logs.
    static WatchedFiles watched_files(const SampleInstallation& installation, Listing folder)
    {
        WatchedFiles watched{files_in(installation.root().path(), true), std::move(folder)};
        const std::string settings = installation.path().substr(installation.root().path().size() + 1) + "\\VIDEO.DAT";
        for (const std::string& own : {std::string("starts.log"), std::string("libraries.log"), settings}) {
            watched.beside.erase(own);
            watched.folder.erase(own);
        }
        return watched;
    }

    template <typename Entries>
    static void check_unchanged(const Entries& before, const Entries& after, const char* where)
    {
        for (const auto& [name, entry] : before) {
            const auto now = after.find(name);
            EXPECT_TRUE(now != after.end() && now->second == entry)
                << where << name << (now == after.end() ? " went" : " changed");
        }
        for (const auto& entry : after)
            EXPECT_EQ(before.count(entry.first), 1u) << where << entry.first << " appeared";
    }

    // Takes a folder, with everything in it, out of a listing of the
    // drive: its entries, by their paths inside it.
    static Listing take_folder(Listing& drive, const std::string& folder)
    {
        Listing inside;
        for (auto entry = drive.lower_bound(folder); entry != drive.end() && entry->first.rfind(folder, 0) == 0;) {
            const std::string& path = entry->first;
            if (path.size() > folder.size() && path[folder.size()] != '\\') {
                ++entry;
                continue;
            }
            if (path.size() > folder.size())
                inside.insert({path.substr(folder.size() + 1), entry->second});
            entry = drive.erase(entry);
        }
        return inside;
    }

    // The run's folder as it was, and the rest of the drive as the state
    // found it: listed once, as no run may change it.
    void check_other_files(const WatchedFiles& before, const SampleInstallation& installation) const
    {
        Listing elsewhere = listing_of("C:", not_entered());
        Listing folder = take_folder(elsewhere, on_drive(installation.root().path()));
        const WatchedFiles after = watched_files(installation, std::move(folder));
        check_unchanged(before.beside, after.beside, "beside the installation: ");
        check_unchanged(before.folder, after.folder, "beside the installation: ");
        check_unchanged(drive, elsewhere, "on the drive: C:\\");
    }

    // The launcher starts from the installation directory, which the tool
    // knew, or where it cannot be made current, from the player's folder,
    // the tool's own; "Launch Game" starts it unless its start failed.
    void check_launcher_starts(const Starts& launchers, const PlayerTurn& turn, const std::set<std::string>& failed,
                               const SampleInstallation& installation, const CallTrace& trace) const
    {
        const std::string folder =
            failed.count("SetCurrentDirectoryA") != 0 ? installation.desktop() : installation.path();
        for (const ProgramStart& start : launchers)
            EXPECT_EQ(start.directory, folder) << "the launcher was started from another folder";
        // A dialog that could not find its object as "Launch Game" was
        // pressed did nothing, and stayed open.
        const bool answered = !turn.open_after_press || !any_failed(failed, answering_calls);
        if (state.launch && turn.dialog_opened && answered && failed.count("WinExec") == 0) {
            EXPECT_EQ(launchers.size(), 1u) << "\"Launch Game\" did not start the launcher: " << trace.program_starts();
        } else if (!state.launch || !turn.dialog_opened) {
            EXPECT_EQ(launchers.size(), 0u) << "a program was started without \"Launch Game\"";
        }
    }

    // Where Direct3D is missing and the setup there, it starts once, from
    // the player's folder, where the tool found it, created with no show
    // code or started through the shell shown normally; unless a call on its
    // way failed. A failed request for the extended version information is
    // made again with the basic one, where the system knows the extended one.
    void check_setup_starts(const Starts& setups, const std::set<std::string>& failed, bool lasting,
                            const SampleInstallation& installation) const
    {
        const bool found_no_direct3d = !state.direct3d() || any_failed(failed, direct3d_calls);
        std::set<std::string> on_its_way = setup_calls;
        if (!lasting && !state.windows98)
            on_its_way.erase("GetVersionExA");
        const bool may_start = state.setup != Setup::none && found_no_direct3d;
        EXPECT_LE(setups.size(), may_start ? 1u : 0u) << "the setup started where it should not, or twice";
        if (may_start && !state.direct3d() && !any_failed(failed, on_its_way)) {
            EXPECT_EQ(setups.size(), 1u) << "the setup did not start";
        }
        for (const ProgramStart& setup : setups) {
            EXPECT_EQ(setup.directory, installation.desktop()) << "the setup was started from another folder";
            EXPECT_EQ(setup.show, state.setup == Setup::needs_elevation ? SW_SHOWNORMAL : -1)
                << "the setup was started with another show code";
        }
    }

    // The next clean start opens the dialog with the stored choice or the defaults.
    void check_clean_start(const SampleInstallation& installation) const
    {
        installation.forget_starts();
        SweepRecord record;
        CallTrace trace(action_of(record), system.functions);
        ChildProcess tool;
        ASSERT_TRUE(system.functions.empty()
                        ? tool.start(installation.settings_tool_command(), installation.desktop())
                        : tool.start_traced(installation.settings_tool_command(), installation.desktop(), trace))
            << tool.failure();
        const HWND dialog = wait_for_window(tool.id(), "Velmora", dialog_class);
        ASSERT_NE(dialog, nullptr) << "the clean start shows no dialog";
        const ShownLists shown(dialog);
        const std::pair<std::string, int> expected = preselection(installation.contents("VIDEO.DAT"), shown.modes);
        EXPECT_EQ(shown.mode(), expected.first) << "the clean start";
        EXPECT_EQ(shown.option_position, expected.second) << "the clean start";
        press_button(dialog, IDC_CANCEL);
        ASSERT_TRUE(tool.wait_for_all()) << tool.failure();
        EXPECT_EQ(tool.exit_code(), 0u);
        EXPECT_TRUE(installation.starts().empty());
    }

    const SettingsState& state;
    const InstallKey key;
    // The system's own refusals, applied to each run's calls.
    const CallRules system;
    std::optional<DllOverride> no_direct3d;
    std::optional<StandInSystemRuntime> stand_in;
    std::optional<ReportedWindowsVersion> reported_version;
    // The drive outside the runs' own folders, as the state found it.
    Listing drive;
    // The VIDEO.DAT files that a clean start already met.
    mutable std::set<std::optional<std::string>> cleaned;
};

class SettingsSweep : public ::testing::TestWithParam<SettingsState> {};

TEST_P(SettingsSweep, EveryCallFailedInTurnKeepsTheChoiceAndTheKey)
{
    const SettingsRuns runs(GetParam());
    std::size_t mark = 0;
    const std::vector<TracedCall> census = runs.census(mark);
    ASSERT_FALSE(HasFailure()) << "the run without failures";
    sweep_each_call_point(runs, "Quensel.exe", GetParam().name, census, mark);
}

INSTANTIATE_TEST_SUITE_P(SettingsTool, SettingsSweep, ::testing::ValuesIn(states),
                         [](const ::testing::TestParamInfo<SettingsState>& state) {
                             return test_name_of(state.param.name);
                         });

// The runs of the sweep that found a fault, kept by name.
TEST(SettingsSweepRows, FailuresThatOnceMisplacedTheDialogOrTheChoice)
{
    // The 32-bit headers make SetWindowLongPtrA SetWindowLongA.
    const char* const set_window_long = sizeof(void*) == 8 ? "SetWindowLongPtrA" : "SetWindowLongA";
    const struct {
        const char* title;
        const SettingsState& state;
        const char* function;
        int number;
    } rows[] = {
        {"the dialog's own place cannot be read while it is centred", states[0], "GetWindowRect", 1},
        {"the work area cannot be read while the dialog is centred", states[0], "SystemParametersInfoA", 1},
        {"the dialog cannot keep its object, and would answer no button", states[0], set_window_long, 1},
        {"\"Launch Game\" cannot have the display-mode list", states[0], "GetDlgItem", 5},
        {"\"Launch Game\" cannot have the hardware-performance list", states[0], "GetDlgItem", 6},
        // The tool's reads of Path: at its start, for VIDEO.DAT's load, at
        // "Launch Game", for VIDEO.DAT's store.
        {"\"Launch Game\" cannot read the installation directory, and started the launcher from the player's "
         "folder while VIDEO.DAT went to the installation",
         states[0], "RegQueryValueExA", 5},
        // The lists' entries are given their values in turn: the small
        // mode's, the default mode's, "Enable"'s, "Disable"'s.
        {"the small mode's entry could not be given its value, and stood for the first mode Direct3D lists, "
         "which \"Launch Game\" stored",
         states[0], "SendMessageA(CB_SETITEMDATA)", 1},
        {"\"Enable\" could not be given its value, and the defaults chose \"Disable\" in its place",
         states[1], "SendMessageA(CB_SETITEMDATA)", 3},
    };
    for (const auto& row : rows)
        run_named_row(SettingsRuns{row.state}, row.title, row.function, row.number);
}
}
