// Every call Velmora.exe makes to Windows, failed in turn in each state a
// player meets: no library is lost, nothing but the launcher's own two files
// changes, and the game starts unless the failure left no way to.
#include "sample_installation.h"
#include "sweep_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <set>

namespace {
using B = LibraryBytes;

const char* const build_names[] = {"RVX_SSE.DLL", "RVX_K3D.DLL", "RVX_X87.DLL"};
const char* const library_names[] = {"RVX_SSE.DLL", "RVX_K3D.DLL", "RVX_X87.DLL", "RVX_87.DLL", "RVX_OLD.DLL"};
constexpr char active_name[] = "RVX_87.DLL";
constexpr char old_name[] = "RVX_OLD.DLL";

struct LauncherState {
    const char* name;
    LibraryBytes builds[3];
    LibraryBytes active;
    bool stale_old_copy;
};

// How the test's output names a state.
void PrintTo(const LauncherState& state, std::ostream* out)
{
    *out << state.name;
}

// The builds are the same in each state but the last: the SSE one declines
// this processor, the K3D one is chosen.
const LauncherState states[] = {
    {"first-install", {B::rejects, B::accepts_b, B::accepts_c}, B::none, false},
    {"already-chosen", {B::rejects, B::accepts_b, B::accepts_c}, B::accepts_b, false},
    {"older-same-size", {B::rejects, B::accepts_b, B::accepts_c}, B::accepts_c, false},
    {"older-other-size", {B::rejects, B::accepts_b, B::accepts_c}, B::accepts_a_longer, false},
    {"stale-read-only-old-copy", {B::rejects, B::accepts_b, B::accepts_c}, B::accepts_c, true},
    {"no-accepting-build", {B::rejects, B::without_check, B::rejects}, B::accepts_c, false},
};

bool accepts(LibraryBytes bytes)
{
    return bytes == B::accepts_a || bytes == B::accepts_b || bytes == B::accepts_c || bytes == B::accepts_minus_one;
}

Files files_of(const SampleInstallation& installation)
{
    return files_in(installation.path(), false);
}

std::string fingerprint(const Files& files)
{
    std::string text;
    for (const auto& [name, file] : files)
        text += name + ":" + std::to_string(file.attributes) + ":" + std::to_string(file.bytes.size()) + ":" + file.bytes;
    return text;
}

std::optional<std::string> bytes_in(const Files& files, const std::string& name)
{
    const auto file = files.find(name);
    return file != files.end() ? std::optional<std::string>(file->second.bytes) : std::nullopt;
}

// The library file a fatal report names, or empty when it names none.
std::string reported_library(const std::string& box)
{
    const std::string opening = "Error opening file ";
    if (box.rfind(opening, 0) != 0 || box.size() <= opening.size() + 1 || box.back() != '.')
        return {};
    const std::string path = box.substr(opening.size(), box.size() - opening.size() - 1);
    const std::string name = path.substr(path.find_last_of('\\') + 1);
    for (const char* library : library_names) {
        if (name == library)
            return name;
    }
    return {};
}

// The boxes the launcher is made to show: a file it cannot open, and a read
// that failed, which the player is asked to try again.
bool designed_box(const std::string& box)
{
    return !reported_library(box).empty()
           || (box.rfind("Error reading file ", 0) == 0 && box.size() > 30
               && box.compare(box.size() - 9, 9, ", Retry ?") == 0);
}

// Runs of the launcher in one state.
struct LauncherRuns {
    const LauncherState& state;
    // The states of the files that a clean run already put right.
    mutable std::set<std::string> cleaned = {};

    void prepare(const SampleInstallation& installation) const
    {
        for (std::size_t i = 0; i < std::size(build_names); ++i)
            installation.put(build_names[i], state.builds[i]);
        installation.put(active_name, state.active);
        if (state.stale_old_copy) {
            installation.put(old_name, B::old_copy);
            installation.set_read_only(old_name, true);
        }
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

    // Whether a call that failed is one the test asks about.
    template <typename Test>
    static bool any_failed(const std::set<std::string>& failed, const Test& test)
    {
        return std::any_of(failed.begin(), failed.end(), [&](const std::string& function) {
            const CallFailure* failure = call_failure(function);
            return failure != nullptr && test(*failure);
        });
    }

    // A call on a named file, which a fatal report may then name.
    static bool file_call_failed(const std::set<std::string>& failed)
    {
        return any_failed(failed, [](const CallFailure& failure) { return failure.file_call; });
    }

    // A call the report needs to show its box: the window system's, or
    // those that load it.
    static bool box_call_failed(const std::set<std::string>& failed)
    {
        return any_failed(failed, [](const CallFailure& failure) {
            return failure.kind == CallKind::windows || failure.kind == CallKind::libraries;
        });
    }

    void check_files(const std::set<std::string>& failed, const Files& before, const Files& after,
                     bool game_started) const
    {
        for (const Files* files : {&before, &after}) {
            for (const auto& [name, file] : *files) {
                if (name == active_name || name == old_name)
                    continue;
                EXPECT_TRUE(before.count(name) == after.count(name) && before.at(name) == after.at(name))
                    << name << " was changed";
            }
        }
        const std::optional<std::string> active_before = bytes_in(before, active_name);
        const std::optional<std::string> active_after = bytes_in(after, active_name);
        if (!active_after) {
            // Set aside when nothing would put it back, it is kept whole, and
            // the game is not started without it.
            if (active_before) {
                EXPECT_TRUE(bytes_in(after, old_name) == active_before) << "the library was lost";
                EXPECT_FALSE(game_started) << "the game started without its library";
            }
            return;
        }
        const bool previous = active_after == active_before;
        // A build that does not load or has no check is passed over, as it
        // must be: a failed load or lookup of the chosen one looks the same,
        // and a later accepting build may then be installed.
        const bool passed_over = failed.count("LoadLibraryA") != 0 || failed.count("GetProcAddress") != 0;
        const std::optional<std::size_t> build_index = installed_build(*active_after, passed_over);
        const bool chosen = build_index.has_value();
        EXPECT_TRUE(previous || chosen) << "RVX_87.DLL holds neither its previous bytes nor the first build that "
                                           "accepts ("
                                        << active_after->size() << " bytes)";
        // Kept, it keeps its attributes; copied, it takes the build's, made
        // writable.
        const DWORD attributes = after.at(active_name).attributes;
        const DWORD build = chosen ? before.at(build_names[*build_index]).attributes : attributes;
        EXPECT_TRUE((previous && attributes == before.at(active_name).attributes)
                    || (chosen && (attributes == build || attributes == (build & ~FILE_ATTRIBUTE_READONLY))))
            << "RVX_87.DLL has attributes 0x" << std::hex << attributes << " that neither it nor the build had";
        if (active_before && active_after != active_before) {
            EXPECT_TRUE(bytes_in(after, old_name) == active_before) << "the replaced library was not kept";
        }
    }

    // The next clean run installs the chosen build and starts the game.
    void check_clean_run(const SampleInstallation& installation, const Files& files_before) const
    {
        again_while_wine_loses_a_start("the clean run", [&](bool last_attempt) {
            installation.forget_starts();
            CallTrace trace({}, program_start_functions());
            ChildProcess launcher;
            EXPECT_TRUE(launcher.start_traced(installation.launcher_command(), installation.path(), trace))
                << "the clean run: " << launcher.failure();
            if (!launcher.wait_for_all()) {
                ADD_FAILURE() << "the clean run: " << launcher.failure();
                return true;
            }
            if (!last_attempt && trace.start_lost())
                return false;
            EXPECT_EQ(launcher.exit_code(), 0u) << "the clean run";
            const std::optional<std::string> expected =
                chosen_build() ? chosen_build() : bytes_in(files_before, active_name);
            EXPECT_TRUE(installation.contents(active_name) == expected) << "the clean run left another library";
            EXPECT_EQ(installation.starts().size(), 1u)
                << "the clean run did not start the game: " << trace.program_starts() << "; "
                << launcher.programs_of_job();
            return true;
        });
    }

    // One run with the call failing; false when Wine lost the game's start
    // and it is to be made again. A state of the files that a clean run
    // already put right is not run again.
    bool run_failing_once(const SweepRun& run, SweepRecord& record, bool last_attempt) const
    {
        SCOPED_TRACE(run.name());
        const SampleInstallation installation;
        prepare(installation);
        const Files before = files_of(installation);
        CallTrace trace(record.action(), record.traced_functions());
        ChildProcess launcher;
        EXPECT_TRUE(launcher.start_traced(installation.launcher_command(), installation.path(), trace))
            << launcher.failure();
        if (!launcher.wait_for_all()) {
            ADD_FAILURE() << launcher.failure();
            return true;
        }
        if (!last_attempt && trace.start_lost())
            return false;
        const DWORD exit_code = launcher.exit_code();
        const bool fatal = exit_code == fatal_exit_code;
        EXPECT_TRUE(exit_code == 0 || fatal) << "the launcher ended with 0x" << std::hex << exit_code;
        const std::vector<std::string> boxes = record.boxes();
        for (const std::string& box : boxes)
            EXPECT_TRUE(designed_box(box)) << "a box the launcher is not made to show: " << box;
        const std::set<std::string> failed = record.failed_functions();
        // A box that cannot be shown leaves the report unseen, not unmade.
        const bool named_report = fatal && (boxes.empty() ? box_call_failed(failed)
                                                          : !reported_library(boxes.back()).empty());
        if (fatal) {
            EXPECT_TRUE(named_report && file_call_failed(failed)) << "a fatal report for a call on no library file";
        }

        const Files after = files_of(installation);
        const bool game_started = !installation.starts().empty();
        check_files(failed, before, after, game_started);
        EXPECT_TRUE(game_started || failed.count("WinExec") != 0 || (named_report && file_call_failed(failed)))
            << "the game was not started: " << trace.program_starts() << "; " << launcher.programs_of_job();
        if (cleaned.insert(fingerprint(after)).second)
            check_clean_run(installation, after);
        return true;
    }

    // The calls of a run in which nothing fails.
    std::vector<TracedCall> census() const
    {
        std::vector<TracedCall> calls;
        again_while_wine_loses_a_start("the census", [&](bool last_attempt) {
            const SampleInstallation installation;
            prepare(installation);
            SweepRecord record;
            CallTrace trace(record.action(), record.traced_functions());
            ChildProcess launcher;
            EXPECT_TRUE(launcher.start_traced(installation.launcher_command(), installation.path(), trace))
                << launcher.failure();
            EXPECT_TRUE(launcher.wait_for_all()) << launcher.failure();
            if (!last_attempt && trace.start_lost())
                return false;
            EXPECT_EQ(launcher.exit_code(), 0u);
            EXPECT_EQ(record.boxes(), std::vector<std::string>{});
            EXPECT_EQ(installation.starts().size(), 1u)
                << trace.program_starts() << "; " << launcher.programs_of_job();
            calls = trace.calls();
            return true;
        });
        return calls;
    }
};

class LauncherSweep : public ::testing::TestWithParam<LauncherState> {};

TEST_P(LauncherSweep, EveryCallFailedInTurnLosesNothing)
{
    const LauncherRuns runs{GetParam()};
    const std::vector<TracedCall> census = runs.census();
    ASSERT_FALSE(HasFailure()) << "the run without failures";
    sweep_each_call_point(runs, "Velmora.exe", GetParam().name, census, census.size());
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
        {"the first-install check does not see the library that is there", states[2], "FindFirstFileA", 1, false},
        {"a drive that fails every call after the copy leaves the library set aside, and the game started "
         "without it",
         states[2], "CopyFileA", 1, true},
    };
    for (const auto& row : rows)
        run_named_row(LauncherRuns{row.state}, row.title, row.function, row.number, {}, row.lasting);
}
}
