// Every call Quensel.exe makes to Windows, failed in turn, from its start to
// the player's "Launch Game" or "Cancel": VIDEO.DAT keeps its bytes or takes
// the player's choice, the installation key is never written, the dialog
// shows where the player sees it, and the launcher starts when asked to.
#include "resources/resource.h"
#include "sample_installation.h"
#include "scoped_state.h"
#include "sweep_test.h"
#include "video_settings.h"
#include "window_driver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <ostream>
#include <set>

namespace {
constexpr char small_mode[] = "800 x 600 (32bits) - 60Hz";
constexpr char default_mode[] = "1024 x 768 (32bits) - 60Hz";
const std::set<std::string> designed_boxes = {"You haven't installed DirectX 9.0c", "You haven't installed Velmora"};
// Calls that, failing after "Launch Game", leave VIDEO.DAT as it was: those
// that read the lists or store the file.
const std::set<std::string> storing_calls = {"GetDlgItem", "CreateFileA", "WriteFile", "CloseHandle"};
// Calls that read a list's choice: failing after "Launch Game", they leave
// that list's part of VIDEO.DAT as loaded, or the default.
const std::set<std::string> choice_reads = {"IDirect3D9::EnumAdapterModes", "SendMessageA(CB_GETITEMDATA)"};

std::string stored_bytes(const VideoSettings& settings)
{
    return std::string(reinterpret_cast<const char*>(&settings), sizeof settings);
}

const std::string stored_choice = stored_bytes({1024, 768, 32, 60, 1});
// The player's pick: the small mode without hardware performance.
const std::string picked_choice = stored_bytes({800, 600, 32, 60, 0});
// What "Launch Game" stores when there was nothing to pick and no stored choice.
const std::string default_choice = stored_bytes({1024, 768, 32, 0, 1});

struct SettingsState {
    const char* name;
    bool stored;
    bool launch;
};

// How the test's output names a state.
void PrintTo(const SettingsState& state, std::ostream* out)
{
    *out << state.name;
}

const SettingsState states[] = {
    {"launch-with-stored-choice", true, true},
    {"launch-without-stored-choice", false, true},
    {"cancel", true, false},
};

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

std::string selected_mode(HWND dialog)
{
    const std::vector<std::string> entries = list_entries(dialog, IDC_DISPLAY_MODES);
    const int position = selected_entry(dialog, IDC_DISPLAY_MODES);
    return position >= 0 && static_cast<std::size_t>(position) < entries.size() ? entries[position] : "";
}

// The hardware-performance option chosen, as its position in the whole
// list ("Enable", "Disable"), even where an entry could not be listed; -1
// for none.
int selected_option(HWND dialog)
{
    const std::vector<std::string> entries = list_entries(dialog, IDC_HARDWARE_PERFORMANCE);
    const int position = selected_entry(dialog, IDC_HARDWARE_PERFORMANCE);
    if (position < 0 || static_cast<std::size_t>(position) >= entries.size())
        return -1;
    return entries[position] == "Disable" ? 1 : 0;
}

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

// Runs of the settings tool in one state, each in an installation of its own.
struct SettingsRuns {
    const SettingsState& state;
    const InstallKey key = {};
    // The VIDEO.DAT files that a clean start already met.
    mutable std::set<std::optional<std::string>> cleaned = {};

    void prepare(const SampleInstallation& installation) const
    {
        key.install(installation.path());
        // The launcher's stand-in records its start.
        copy_file(build_file("sample_program.exe"), installation.file("Velmora.exe"));
        if (state.stored)
            write_file(installation.file("VIDEO.DAT"), stored_choice);
    }

    // The player picks the small mode without hardware performance, where
    // the lists offer them, and presses "Launch Game"; or presses "Cancel".
    // A dialog still open after that is closed, as a player would.
    void play(ChildProcess& tool, HWND dialog, const CallTrace& trace, SweepRecord& record, PlayerTurn& turn,
              const std::optional<std::string>& stored) const
    {
        turn.dialog_opened = true;
        EXPECT_TRUE(inside_work_area(dialog)) << "the dialog lies outside the work area";
        check_preselection(dialog, stored, record.failed());
        if (state.launch) {
            const std::vector<std::string> modes = list_entries(dialog, IDC_DISPLAY_MODES);
            const auto small = std::find(modes.begin(), modes.end(), small_mode);
            if (small != modes.end())
                choose_entry(dialog, IDC_DISPLAY_MODES, static_cast<int>(small - modes.begin()));
            if (list_entries(dialog, IDC_HARDWARE_PERFORMANCE).size() == 2)
                choose_entry(dialog, IDC_HARDWARE_PERFORMANCE, 1);
            turn.mode = selected_mode(dialog);
            turn.performance = selected_option(dialog);
        }
        turn.failed_before_press = record.failed();
        turn.calls_before_press = trace.calls().size();
        record.mark();
        press_button(dialog, state.launch ? IDC_LAUNCH_GAME : IDC_CANCEL);
        if (!tool.wait(3000) && IsWindowVisible(dialog))
            press_button(dialog, IDC_CANCEL);
    }

    // Filled lists open on the stored choice; where a call failed before,
    // each on its default entry instead (a VIDEO.DAT that could not be read
    // is not loaded), or the mode list on none (a list that could not be
    // had to select in).
    static void check_preselection(HWND dialog, const std::optional<std::string>& stored, bool failed)
    {
        const std::vector<std::string> modes = list_entries(dialog, IDC_DISPLAY_MODES);
        const std::size_t options = list_entries(dialog, IDC_HARDWARE_PERFORMANCE).size();
        if (options == 0)
            return;
        const std::string mode = selected_mode(dialog);
        const int option = selected_option(dialog);
        const std::pair<std::string, int> loaded = preselection(stored, modes);
        const std::pair<std::string, int> defaults = preselection(std::nullopt, modes);
        EXPECT_TRUE(modes.empty() || mode == loaded.first || (failed && (mode == defaults.first || mode.empty())))
            << "the dialog opened on " << mode << ": neither the stored mode nor the default";
        // An option that could not be listed is not chosen: none is, in its place.
        EXPECT_TRUE(option == loaded.second || (failed && (option == defaults.second || (option < 0 && options < 2))))
            << "the dialog opened on option " << option << ": neither the stored option nor the default";
    }

    // After "Launch Game" VIDEO.DAT holds the choice the dialog showed,
    // unless the call that failed read the lists or stored the file then.
    void check_settings_file(const SweepRun& run, const std::optional<std::string>& before,
                             const PlayerTurn& turn, bool launched, const SampleInstallation& installation) const
    {
        const std::optional<std::string> after = installation.contents("VIDEO.DAT");
        // A close that fails keeps the file open here, so a later open to
        // store it may fail whenever it came.
        const bool storing_failed = (!turn.failed_before_press && storing_calls.count(run.point.function) != 0)
                                    || run.point.function == "CloseHandle";
        if (after == before && (!launched || storing_failed))
            return;
        ASSERT_TRUE(after.has_value()) << "VIDEO.DAT was removed";
        if (after->size() < sizeof(VideoSettings)) {
            EXPECT_EQ(run.point.function, "WriteFile") << "VIDEO.DAT was cut short without a failed write";
            return;
        }
        EXPECT_TRUE(state.launch) << "VIDEO.DAT was written without \"Launch Game\"";
        // A list with nothing chosen, or whose choice could not be read,
        // keeps the stored part, or the default one where the stored choice
        // could not be read.
        std::vector<PlayerTurn> told = {turn};
        if (!turn.failed_before_press && choice_reads.count(run.point.function) != 0) {
            told.push_back(turn);
            told.back().mode.clear();
            told.push_back(turn);
            told.back().performance = -1;
        }
        const bool choice = std::any_of(told.begin(), told.end(), [&](const PlayerTurn& shown) {
            return (before && *after == stored_for(shown, *before)) || *after == stored_for(shown, default_choice);
        });
        EXPECT_TRUE(choice) << "VIDEO.DAT holds not the choice the dialog showed";
    }

    // No file but the installation's VIDEO.DAT appears or changes, in the
    // installation, the player's folder or the drive's root.
    static Files watched_files(const SampleInstallation& installation)
    {
        Files files = files_in(installation.root().path(), true);
        for (const char* log : {"starts.log", "libraries.log"})
            files.erase(log);
        files.erase(installation.path().substr(installation.root().path().size() + 1) + "\\VIDEO.DAT");
        for (const auto& [name, file] : files_in("C:", false))
            files["C:\\" + name] = file;
        return files;
    }

    static void check_other_files(const Files& before, const Files& after)
    {
        for (const Files* files : {&before, &after}) {
            for (const auto& [name, file] : *files)
                EXPECT_TRUE(before.count(name) == after.count(name) && before.at(name) == after.at(name))
                    << name << " appeared or changed";
        }
    }

    // The next clean start opens the dialog with the stored choice or the defaults.
    void check_clean_start(const SampleInstallation& installation) const
    {
        installation.forget_starts();
        ChildProcess tool;
        ASSERT_TRUE(tool.start(installation.settings_tool_command(), installation.desktop())) << tool.failure();
        const HWND dialog = wait_for_window(tool.id(), "Velmora", dialog_class);
        ASSERT_NE(dialog, nullptr) << "the clean start shows no dialog";
        const std::pair<std::string, int> expected =
            preselection(installation.contents("VIDEO.DAT"), list_entries(dialog, IDC_DISPLAY_MODES));
        EXPECT_EQ(selected_mode(dialog), expected.first) << "the clean start";
        EXPECT_EQ(selected_entry(dialog, IDC_HARDWARE_PERFORMANCE), expected.second) << "the clean start";
        press_button(dialog, IDC_CANCEL);
        ASSERT_TRUE(tool.wait_for_all()) << tool.failure();
        EXPECT_EQ(tool.exit_code(), 0u);
        EXPECT_TRUE(installation.starts().empty());
    }

    // One run with the call failing; false when Wine lost the launcher's
    // start and it is to be made again. A VIDEO.DAT that a clean start
    // already met is not met again.
    bool run_failing_once(const SweepRun& run, SweepRecord& record, bool last_attempt) const
    {
        SCOPED_TRACE(run.name());
        const SampleInstallation installation;
        prepare(installation);
        const std::optional<std::string> before = installation.contents("VIDEO.DAT");
        const Files others_before = watched_files(installation);
        const std::string key_before = key.values();
        CallTrace trace(record.action(), record.traced_functions());
        ChildProcess tool;
        EXPECT_TRUE(tool.start_traced(installation.settings_tool_command(), installation.desktop(), trace))
            << tool.failure();
        PlayerTurn turn;
        if (const HWND dialog = wait_for_window(tool.id(), "Velmora", dialog_class))
            play(tool, dialog, trace, record, turn, before);
        if (!tool.wait_for_all()) {
            ADD_FAILURE() << tool.failure();
            return true;
        }
        if (!last_attempt && trace.start_lost())
            return false;
        EXPECT_EQ(tool.exit_code(), 0u) << "the settings tool ended with 0x" << std::hex << tool.exit_code();
        for (const std::string& box : record.boxes())
            EXPECT_EQ(designed_boxes.count(box), 1u) << "a box the tool is not made to show: " << box;
        EXPECT_EQ(key.values(), key_before) << "the installation key was written";
        const std::vector<ProgramStart> started = installation.starts();
        const std::size_t starts = started.size();
        const bool launched = state.launch && turn.dialog_opened && (starts > 0 || run.point.function == "WinExec");
        check_settings_file(run, before, turn, launched, installation);
        check_other_files(others_before, watched_files(installation));

        // Where the installation directory cannot be made current, the
        // launcher inherits the player's folder, as the tool's own.
        const std::string folder =
            run.point.function == "SetCurrentDirectoryA" ? installation.desktop() : installation.path();
        for (const ProgramStart& start : started)
            EXPECT_EQ(start.directory, folder) << "the launcher was started from another folder";
        if (state.launch && turn.dialog_opened && turn.failed_before_press) {
            EXPECT_EQ(starts, 1u) << "\"Launch Game\" did not start the launcher: " << trace.program_starts();
        } else if (!state.launch || !turn.dialog_opened) {
            EXPECT_EQ(starts, 0u) << "a program was started without \"Launch Game\"";
        }
        if (cleaned.insert(installation.contents("VIDEO.DAT")).second)
            check_clean_start(installation);
        return true;
    }

    // The calls of a run in which nothing fails, and how many came before
    // the player's last action.
    std::vector<TracedCall> census(std::size_t& mark) const
    {
        std::vector<TracedCall> calls;
        again_while_wine_loses_a_start("the census", [&](bool last_attempt) {
            const SampleInstallation installation;
            prepare(installation);
            SweepRecord record;
            CallTrace trace(record.action(), record.traced_functions());
            ChildProcess tool;
            EXPECT_TRUE(tool.start_traced(installation.settings_tool_command(), installation.desktop(), trace))
                << tool.failure();
            const HWND dialog = wait_for_window(tool.id(), "Velmora", dialog_class);
            EXPECT_NE(dialog, nullptr);
            PlayerTurn turn;
            if (dialog != nullptr)
                play(tool, dialog, trace, record, turn, installation.contents("VIDEO.DAT"));
            EXPECT_TRUE(tool.wait_for_all()) << tool.failure();
            if (!last_attempt && trace.start_lost())
                return false;
            EXPECT_EQ(tool.exit_code(), 0u);
            EXPECT_EQ(record.boxes(), std::vector<std::string>{});
            EXPECT_EQ(installation.starts().size(), state.launch ? 1u : 0u) << trace.program_starts();
            EXPECT_TRUE(installation.contents("VIDEO.DAT") == (state.launch ? picked_choice : stored_choice));
            mark = turn.calls_before_press;
            calls = trace.calls();
            return true;
        });
        return calls;
    }
};

class SettingsSweep : public ::testing::TestWithParam<SettingsState> {};

TEST_P(SettingsSweep, EveryCallFailedInTurnKeepsTheChoiceAndTheKey)
{
    const SettingsRuns runs{GetParam()};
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
