// Every call Velmora.exe makes to Windows, failed in turn in each state a
// player meets: no library is lost, nothing but the launcher's own two files
// changes, and the game starts, as it was meant to, unless the failure left
// no way to.
#include "call_failures.h"
#include "sample_installation.h"
#include "sweep_test.h"
#include "window_driver.h"
#include "windows98_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>

namespace {
using B = LibraryBytes;

const char* const build_names[] = {"RVX_SSE.DLL", "RVX_K3D.DLL", "RVX_X87.DLL"};
const char* const library_names[] = {"RVX_SSE.DLL", "RVX_K3D.DLL", "RVX_X87.DLL", "RVX_87.DLL", "RVX_OLD.DLL"};
constexpr char active_name[] = "RVX_87.DLL";
constexpr char old_name[] = "RVX_OLD.DLL";
// Where a file of the folder the launcher was started from is listed,
// beside the installation's own.
constexpr char start_folder_prefix[] = "start folder\\";
// A program a front end names on the launcher's command line.
constexpr char other_program[] = "OTHER.EXE";

// The system the launcher runs on, as far as its calls can tell.
enum class System {
    windows,
    windows98,
    // Windows XP to 7 without the update that brings SetDefaultDllDirectories.
    without_default_dll_directories,
};

using Builds = std::array<LibraryBytes, 3>;

struct LauncherState {
    const char* name;
    Builds builds;
    LibraryBytes active;
    bool stale_old_copy = false;
    // The builds are read-only, as copied from a CD.
    bool read_only_builds = false;
    // Started with another current directory: a shortcut's "Start in", a
    // command prompt.
    bool from_another_folder = false;
    // The launcher's command tail, which it starts instead of the game.
    const char* command = "";
    System system = System::windows;
    // A fault every run of the state meets, and the player's answer.
    StateCourse course = {};
    // Functions the state is there to reach: its census must make each,
    // after the state's first fault where it has one. A state with a fault
    // is swept from that fault on: up to it, it is the state without it.
    std::vector<std::string> reaches = {};
};

// How the test's output names a state.
void PrintTo(const LauncherState& state, std::ostream* out)
{
    *out << state.name;
}

const StateCourse read_fails_once_retried{{{"ReadFile", 1}}, true};
const StateCourse read_fails_once_not_retried{{{"ReadFile", 1}}, false};
const StateCourse active_cannot_be_opened{{{"CreateFileA", 1}}};
const StateCourse copy_fails{{{"CopyFileA", 1}}};
const std::vector<std::string> fatal_report_calls = {"GetModuleHandleA", "LoadLibraryA", "GetProcAddress",
                                                     "MessageBoxA", "ShowCursor"};
const std::vector<std::string> put_back_calls = {"MoveFileA", "GetFileAttributesA", "DeleteFileA"};

// The builds are the same in each state but one: the SSE one declines this
// processor, the K3D one is chosen.
constexpr Builds usual_builds = {B::rejects, B::accepts_b, B::accepts_c};
const LauncherState states[] = {
    {"first-install", usual_builds, B::none},
    {"already-chosen", usual_builds, B::accepts_b},
    {"older-same-size", usual_builds, B::accepts_c},
    {"older-other-size", usual_builds, B::accepts_a_longer},
    {"stale-read-only-old-copy", usual_builds, B::accepts_c, true},
    {"no-accepting-build", {B::rejects, B::without_check, B::rejects}, B::accepts_c},
    // The older build has the chosen one's size, so both are read.
    {"read-failed-retried", usual_builds, B::accepts_c, false, false, false, "", System::windows, read_fails_once_retried,
     {"MessageBoxA", "SetFilePointer", "ReadFile"}},
    {"read-failed-not-retried", usual_builds, B::accepts_b, false, false, false, "", System::windows,
     read_fails_once_not_retried, {"MessageBoxA", "MoveFileA", "CopyFileA"}},
    {"library-cannot-be-opened", usual_builds, B::accepts_c, false, false, false, "", System::windows,
     active_cannot_be_opened, fatal_report_calls},
    {"read-only-builds", usual_builds, B::accepts_a_longer, false, true, false, "", System::windows, {},
     {"MoveFileA", "CopyFileA", "GetFileAttributesA", "SetFileAttributesA"}},
    {"from-another-folder-first-install", usual_builds, B::none, false, false, true},
    {"from-another-folder-swap", usual_builds, B::accepts_a_longer, false, false, true},
    {"command-on-its-command-line", usual_builds, B::accepts_c, false, false, false, "OTHER.EXE -window \"saved game\""},
    {"windows-98", usual_builds, B::none, false, false, false, "", System::windows98},
    {"windows-xp-to-7", usual_builds, B::accepts_c, false, false, false, "", System::without_default_dll_directories,
     {}, {"SetDllDirectoryA"}},
    {"copy-failed-put-back", usual_builds, B::accepts_a_longer, false, false, false, "", System::windows, copy_fails,
     put_back_calls},
    {"copy-failed-put-back-from-another-folder", usual_builds, B::accepts_a_longer, false, false, true, "",
     System::windows, copy_fails, put_back_calls},
};

const LauncherState& state_named(const std::string& name)
{
    return *std::find_if(std::begin(states), std::end(states),
                         [&](const LauncherState& state) { return name == state.name; });
}

bool accepts(LibraryBytes bytes)
{
    return bytes == B::accepts_a || bytes == B::accepts_b || bytes == B::accepts_c || bytes == B::accepts_minus_one;
}

std::optional<std::string> bytes_in(const Files& files, const std::string& name)
{
    const auto file = files.find(name);
    return file != files.end() ? std::optional<std::string>(file->second.bytes) : std::nullopt;
}

// The library the game loads: the installation's, else the one in the
// folder it was started from.
const FileState* game_library(const Files& files)
{
    for (const std::string& name : {std::string(active_name), start_folder_prefix + std::string(active_name)}) {
        const auto file = files.find(name);
        if (file != files.end())
            return &file->second;
    }
    return nullptr;
}

bool launchers_own_file(const std::string& name)
{
    for (const std::string& own : {std::string(active_name), std::string(old_name)}) {
        if (name == own || name == start_folder_prefix + own)
            return true;
    }
    return false;
}

std::string fingerprint(const Files& files)
{
    std::string text;
    for (const auto& [name, file] : files)
        text += name + ":" + std::to_string(file.attributes) + ":" + std::to_string(file.bytes.size()) + ":" + file.bytes;
    return text;
}

// The library file a fatal report names, or empty when it names none.
std::string reported_library(const std::string& report)
{
    const std::string opening = "Error opening file ";
    if (report.rfind(opening, 0) != 0 || report.size() <= opening.size() + 1 || report.back() != '.')
        return {};
    const std::string path = report.substr(opening.size(), report.size() - opening.size() - 1);
    const std::string name = path.substr(path.find_last_of('\\') + 1);
    for (const char* library : library_names) {
        if (name == library)
            return name;
    }
    return {};
}

bool retry_question(const std::string& box)
{
    return box.rfind("Error reading file ", 0) == 0 && box.size() > 30
           && box.compare(box.size() - 9, 9, ", Retry ?") == 0;
}

// The calls that the system the state runs on answers otherwise than Wine.
CallRules rules_of(System system)
{
    switch (system) {
    case System::windows:
        break;
    case System::windows98:
        return windows98_rules();
    case System::without_default_dll_directories: {
        CallRules rules;
        const std::vector<StopAt> stops = without_default_dll_directories();
        for (const StopAt& stop : stops)
            rules.functions.push_back(stop.function);
        rules.apply = [stops](const std::string&, const TracedCall& call, StoppedCall& stopped) {
            for (const StopAt& stop : stops) {
                if (stop.function == call.function)
                    stop.action(stopped);
            }
        };
        return rules;
    }
    }
    return {};
}

// A read the launcher makes again must follow a question the player
// answered Yes: one whose box could not be shown was answered by no one. A
// player who answers Yes gives up after a few tries at a file whose every
// read fails, as on a drive that went away, and answers No.
class RetryWatch {
public:
    // Whether the player now gives up: the question comes after this many
    // failed reads of one file in a row.
    bool gives_up(const TracedCall& call) const
    {
        constexpr int tries = 3;
        return call.function == "MessageBoxA" && failed_reads_ >= tries;
    }
    // Sees a call once it was made or failed; `file` is a read's handle,
    // taken before the call returned, while its arguments were still there.
    void see(const TracedCall& call, const StoppedCall& stopped, ULONG_PTR file, bool answered_yes)
    {
        if (call.function == "MessageBoxA") {
            yes_ = answered_yes;
            return;
        }
        if (call.function != "ReadFile")
            return;
        const bool again = failed_reads_ > 0 && file == failed_file_;
        if (again && !yes_)
            ++unasked_;
        failed_reads_ = stopped.returned() ? (again ? failed_reads_ + 1 : 1) : 0;
        failed_file_ = file;
        yes_ = false;
    }
    int retries_nobody_chose() const { return unasked_; }

private:
    int failed_reads_ = 0;
    ULONG_PTR failed_file_ = 0;
    bool yes_ = false;
    std::atomic<int> unasked_{0};
};

// One traced start of the launcher: the record fails its calls and answers
// its boxes, the system's rules hold, and the reads made again are watched.
class LauncherStart {
public:
    // Traces the functions named, with those the rules and the watch need;
    // every function when none is named.
    LauncherStart(SweepRecord& record, bool answers_yes, const CallRules& rules, std::vector<std::string> traced)
        : trace_(action(record, answers_yes, rules), with_rules(std::move(traced), rules))
    {
    }
    bool start(const std::string& command, const std::string& folder)
    {
        return launcher.start_traced(command, folder, trace_);
    }
    const CallTrace& trace() const { return trace_; }
    int retries_nobody_chose() const { return watch_.retries_nobody_chose(); }
    // The questions the player gave up on, answered No.
    std::vector<std::string> given_up() const
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return given_up_;
    }

private:
    CallTrace::Action action(SweepRecord& record, bool answers_yes, const CallRules& rules)
    {
        return [&record, answers_yes, &rules, fail = record.action(), this](const TracedCall& call,
                                                                            StoppedCall& stopped) {
            if (answers_yes && watch_.gives_up(call)) {
                const std::lock_guard<std::mutex> lock(mutex_);
                answer_box_at_once(stopped, given_up_, false);
                watch_.see(call, stopped, 0, false);
                return;
            }
            const std::size_t boxes = record.boxes().size();
            // A call failed at once has its arguments taken off the stack on x86.
            const ULONG_PTR file = call.function == "ReadFile" ? stopped.argument(0) : 0;
            fail(call, stopped);
            if (!stopped.returned() && rules.apply)
                rules.apply("Velmora.exe", call, stopped);
            watch_.see(call, stopped, file, answers_yes && record.boxes().size() > boxes);
        };
    }
    static std::vector<std::string> with_rules(std::vector<std::string> functions, const CallRules& rules)
    {
        if (functions.empty())
            return functions;
        functions.push_back("ReadFile");
        functions.insert(functions.end(), rules.functions.begin(), rules.functions.end());
        return functions;
    }

    RetryWatch watch_;
    mutable std::mutex mutex_;
    std::vector<std::string> given_up_;
    CallTrace trace_;

public:
    // Ends, with its debugger, before the trace it serves goes.
    ChildProcess launcher;
};

// Runs of the launcher in one state.
struct LauncherRuns {
    const LauncherState& state;
    // The states of the files that a clean run already put right.
    mutable std::set<std::string> cleaned = {};

    void prepare(const SampleInstallation& installation) const
    {
        for (std::size_t i = 0; i < std::size(build_names); ++i) {
            installation.put(build_names[i], state.builds[i]);
            if (state.read_only_builds)
                installation.set_read_only(build_names[i], true);
        }
        installation.put(active_name, state.active);
        if (state.stale_old_copy) {
            installation.put(old_name, B::old_copy);
            installation.set_read_only(old_name, true);
        }
        if (*state.command != '\0')
            copy_file(build_file("sample_program.exe"), installation.file(other_program));
    }

    std::string start_folder(const SampleInstallation& installation) const
    {
        return state.from_another_folder ? installation.desktop() : installation.path();
    }

    // The installation's files and, started from another folder, that one's.
    Files files_of(const SampleInstallation& installation) const
    {
        Files files = files_in(installation.path(), false);
        if (state.from_another_folder) {
            for (const auto& [name, file] : files_in(installation.desktop(), false))
                files[start_folder_prefix + name] = file;
        }
        return files;
    }

    // The game, or the state's command, started from the folder the
    // launcher was started from.
    ProgramStart expected_start(const SampleInstallation& installation, const std::string& folder) const
    {
        ProgramStart start = installation.game_start_in(folder);
        if (*state.command != '\0') {
            start.program = installation.file(other_program);
            start.command_line = state.command;
        }
        return start;
    }

    // The first build that accepts, which a run without failures installs:
    // its place among the builds, none when none accepts.
    std::optional<std::size_t> chosen_index() const
    {
        for (std::size_t i = 0; i < std::size(build_names); ++i) {
            if (accepts(state.builds[i]))
                return i;
        }
        return std::nullopt;
    }

    std::optional<std::string> chosen_build() const
    {
        const std::optional<std::size_t> index = chosen_index();
        return index ? std::optional<std::string>(library_bytes(state.builds[*index])) : std::nullopt;
    }

    // The build whose bytes the library holds where it may be installed: the
    // chosen one, or any later that accepts.
    std::optional<std::size_t> installed_build(const std::string& bytes, bool later_ones_too) const
    {
        const std::optional<std::size_t> chosen = chosen_index();
        if (!chosen)
            return std::nullopt;
        const std::size_t last = later_ones_too ? std::size(build_names) - 1 : *chosen;
        for (std::size_t i = *chosen; i <= last; ++i) {
            if (accepts(state.builds[i]) && library_bytes(state.builds[i]) == bytes)
                return i;
        }
        return std::nullopt;
    }

    void check_files(const std::set<std::string>& failed, const Files& before, const Files& after,
                     bool game_started) const
    {
        for (const Files* files : {&before, &after}) {
            for (const auto& [name, file] : *files) {
                if (launchers_own_file(name))
                    continue;
                EXPECT_TRUE(before.count(name) == after.count(name) && before.at(name) == after.at(name))
                    << name << " was changed";
            }
        }
        const FileState* active_before = game_library(before);
        const FileState* active_after = game_library(after);
        const auto kept_as_old_copy = [&](const std::string& bytes) {
            return bytes_in(after, old_name) == bytes || bytes_in(after, start_folder_prefix + std::string(old_name)) == bytes;
        };
        if (active_after == nullptr) {
            // Only a library whose move back failed stays set aside, kept
            // whole, and the game is not started without it.
            EXPECT_TRUE(active_before == nullptr
                        || (failed.count("MoveFileA") != 0 && !game_started && kept_as_old_copy(active_before->bytes)))
                << "the library was lost";
            return;
        }
        const bool previous = active_before != nullptr && active_after->bytes == active_before->bytes;
        // A build that does not load or has no check is passed over, as it
        // must be: a failed load or lookup of the chosen one looks the same,
        // and a later accepting build may then be installed.
        const bool passed_over = failed.count("LoadLibraryA") != 0 || failed.count("GetProcAddress") != 0;
        const std::optional<std::size_t> build_index = installed_build(active_after->bytes, passed_over);
        const bool chosen = build_index.has_value();
        EXPECT_TRUE(previous || chosen) << "RVX_87.DLL holds neither its previous bytes nor the first build that "
                                           "accepts ("
                                        << active_after->bytes.size() << " bytes)";
        // Kept, it keeps its attributes; copied, it takes the build's, made
        // writable.
        const DWORD attributes = active_after->attributes;
        const DWORD build = chosen ? before.at(build_names[*build_index]).attributes : attributes;
        EXPECT_TRUE((previous && attributes == active_before->attributes)
                    || (chosen && (attributes == build || attributes == (build & ~FILE_ATTRIBUTE_READONLY))))
            << "RVX_87.DLL has attributes 0x" << std::hex << attributes << " that neither it nor the build had";
        if (active_before != nullptr && !previous) {
            EXPECT_TRUE(kept_as_old_copy(active_before->bytes)) << "the replaced library was not kept";
        }
    }

    // A clean run with the same command, from the installation as the
    // settings tool starts it, installs the chosen build and starts the
    // game. (Started from another folder, an old copy left there keeps the
    // library as it is, as it must: see replace_active_library.)
    void check_clean_run(const SampleInstallation& installation, const Files& files_before) const
    {
        const CallRules rules = rules_of(state.system);
        again_while_wine_loses_a_start("the clean run", [&](bool last_attempt) {
            installation.forget_starts();
            SweepRecord record;
            LauncherStart start(record, false, rules, program_start_functions());
            EXPECT_TRUE(start.start(installation.launcher_command(state.command), installation.path()))
                << "the clean run: " << start.launcher.failure();
            if (!start.launcher.wait_for_all()) {
                ADD_FAILURE() << "the clean run: " << start.launcher.failure();
                return true;
            }
            if (!last_attempt && start.trace().start_lost())
                return false;
            EXPECT_EQ(start.launcher.exit_code(), 0u) << "the clean run";
            const FileState* before = game_library(files_before);
            const std::optional<std::string> expected =
                chosen_build() ? chosen_build() : before ? std::optional<std::string>(before->bytes) : std::nullopt;
            const Files files_after = files_of(installation);
            const FileState* after = game_library(files_after);
            EXPECT_TRUE((after ? std::optional<std::string>(after->bytes) : std::nullopt) == expected)
                << "the clean run left another library: " << (after ? after->bytes.size() : 0) << " bytes where "
                << (expected ? expected->size() : 0) << " were due";
            EXPECT_EQ(installation.starts(), Starts{expected_start(installation, installation.path())})
                << "the clean run: " << start.trace().program_starts() << "; " << start.launcher.programs_of_job();
            return true;
        });
    }

    // What was shown and ended: only the designed boxes and reports, each for
    // a failure that calls for it.
    void check_reports(const std::set<std::string>& failed, const LauncherStart& start,
                       const SweepRecord& record) const
    {
        const DWORD exit_code = start.launcher.exit_code();
        EXPECT_TRUE(exit_code == 0 || exit_code == fatal_exit_code)
            << "the launcher ended with 0x" << std::hex << exit_code;
        bool file_call_failed = false;
        for (const std::string& function : failed)
            file_call_failed = file_call_failed || call_failure(function)->file_call;
        const std::vector<std::string> reports = start.launcher.debug_output();
        const bool named_report = !reports.empty() && !reported_library(reports.front()).empty();
        if (exit_code == fatal_exit_code) {
            EXPECT_TRUE(named_report && file_call_failed) << "a fatal report for a call on no library file";
        }
        std::vector<std::string> boxes = record.boxes();
        const std::vector<std::string> given_up = start.given_up();
        boxes.insert(boxes.end(), given_up.begin(), given_up.end());
        for (const std::string& box : boxes) {
            if (retry_question(box)) {
                EXPECT_EQ(failed.count("ReadFile"), 1u) << "a retry question with no failed read: " << box;
                continue;
            }
            EXPECT_TRUE(exit_code == fatal_exit_code && named_report && box == reports.front())
                << "a box the launcher is not made to show: " << box;
        }
        EXPECT_EQ(start.retries_nobody_chose(), 0) << "a read was made again though no one answered Yes";
    }

    // One start of the launcher in the state, failing the run's call (none
    // for the census) besides the state's course; false when Wine lost the
    // game's start and it is to be made again. A state of the files that a
    // clean run already put right is not run again.
    bool run_once(const std::string& title, SweepRecord& record, bool last_attempt,
                  std::vector<TracedCall>* calls) const
    {
        SCOPED_TRACE(title);
        const SampleInstallation installation;
        prepare(installation);
        const Files before = files_of(installation);
        const CallRules rules = rules_of(state.system);
        const std::unique_ptr<ReportedWindowsVersion> windows98 =
            state.system == System::windows98 ? std::make_unique<ReportedWindowsVersion>("Velmora.exe", "win98")
                                              : nullptr;
        LauncherStart start(record, state.course.answers_yes, rules, record.traced_functions());
        EXPECT_TRUE(start.start(installation.launcher_command(state.command), start_folder(installation)))
            << start.launcher.failure();
        if (!start.launcher.wait_for_all()) {
            ADD_FAILURE() << start.launcher.failure();
            return true;
        }
        if (!last_attempt && start.trace().start_lost())
            return false;
        const std::set<std::string> failed = record.failed_functions();
        check_reports(failed, start, record);
        const Files after = files_of(installation);
        const Starts starts = installation.starts();
        check_files(failed, before, after, !starts.empty());
        if (!starts.empty() || (failed.count("WinExec") == 0 && start.launcher.exit_code() != fatal_exit_code)) {
            EXPECT_EQ(starts, Starts{expected_start(installation, start_folder(installation))})
                << start.trace().program_starts() << "; " << start.launcher.programs_of_job();
        }
        if (calls != nullptr)
            *calls = start.trace().calls();
        if (cleaned.insert(fingerprint(after)).second)
            check_clean_run(installation, after);
        return true;
    }

    bool run_failing_once(const SweepRun& run, SweepRecord& record, bool last_attempt) const
    {
        return run_once(run.name(), record, last_attempt, nullptr);
    }

    // The calls of a run in which nothing fails but the state's course.
    std::vector<TracedCall> census() const
    {
        std::vector<TracedCall> calls;
        again_while_wine_loses_a_start("the census", [&](bool last_attempt) {
            SweepRecord record(nullptr, state.course);
            const bool counts = run_once("the census", record, last_attempt, &calls);
            EXPECT_TRUE(!counts || record.state_faults_made()) << "the state's faults were not all made";
            return counts;
        });
        return calls;
    }

    // The calls after the state's first fault, which opens the path the
    // state is there for: the calls before it are those of the state
    // without the fault, swept there. Every call for a state without one.
    std::vector<TracedCall> calls_after_first_fault(const std::vector<TracedCall>& calls) const
    {
        if (state.course.faults.empty())
            return calls;
        const StateFault& fault = state.course.faults.front();
        int seen = 0;
        auto first = std::find_if(calls.begin(), calls.end(), [&](const TracedCall& call) {
            return call.function == fault.function && ++seen == fault.number;
        });
        return {first != calls.end() ? first + 1 : first, calls.end()};
    }

    // The functions the state is there to reach.
    void check_reached(const std::vector<TracedCall>& calls) const
    {
        for (const std::string& function : state.reaches) {
            const bool reached = std::any_of(calls.begin(), calls.end(),
                                             [&](const TracedCall& call) { return call.function == function; });
            EXPECT_TRUE(reached) << "the census never called " << function;
        }
    }
};

class LauncherSweep : public ::testing::TestWithParam<LauncherState> {};

TEST_P(LauncherSweep, EveryCallFailedInTurnLosesNothing)
{
    const LauncherRuns runs{GetParam()};
    const std::vector<TracedCall> census = runs.calls_after_first_fault(runs.census());
    runs.check_reached(census);
    ASSERT_FALSE(HasFailure()) << "the run without failures";
    sweep_each_call_point(runs, "Velmora.exe", GetParam().name, census, census.size(), GetParam().course);
}

INSTANTIATE_TEST_SUITE_P(Launcher, LauncherSweep, ::testing::ValuesIn(states),
                         [](const ::testing::TestParamInfo<LauncherState>& state) {
                             return test_name_of(state.param.name);
                         });

// The runs of the sweep that found a fault, kept by name.
TEST(LauncherSweepRows, FailuresThatOnceLostALibrary)
{
    const struct {
        const char* title;
        const LauncherState& state;
        const char* function;
        int number;
        bool lasting;
    } rows[] = {
        {"the first-install check does not see the library that is there", state_named("older-same-size"),
         "FindFirstFileA", 1, false},
        {"a drive that fails every call after the copy leaves the library set aside, and the game started "
         "without it",
         state_named("older-same-size"), "CopyFileA", 1, true},
        {"the library is not put back after a failed copy: the game started without it",
         state_named("copy-failed-put-back"), "MoveFileA", 2, false},
        {"the library is not put back to the folder it was started from: the game started without it",
         state_named("copy-failed-put-back-from-another-folder"), "MoveFileA", 2, false},
    };
    for (const auto& row : rows)
        run_named_row(LauncherRuns{row.state}, row.title, row.function, row.number, row.state.course, row.lasting);
}
}
