// Which vertex library the launcher installs, seen in the files it leaves.
#include "sample_installation.h"
#include "window_driver.h"

#include <gtest/gtest.h>

namespace {
// The order is shared with the array in Libraries::of, which pairs name and content by index: a
// name added or moved here needs the same change there.
const char* const library_names[] = {"RVX_SSE.DLL", "RVX_K3D.DLL", "RVX_X87.DLL", "RVX_87.DLL",
                                     "RVX_OLD.DLL"};

// The state of the whole installation, one content for each name in library_names. Initialisers
// are positional: the three builds first, then the active library and its old copy.
struct Libraries {
    LibraryBytes sse, k3d, x87, active, old_copy;

    // The comparison is exact, including case. A name outside the list answers none, which
    // expect_libraries takes to mean that the file must be absent.
    LibraryBytes of(const std::string& name) const
    {
        const LibraryBytes all[] = {sse, k3d, x87, active, old_copy};
        for (std::size_t i = 0; i < std::size(library_names); ++i) {
            if (name == library_names[i])
                return all[i];
        }
        return LibraryBytes::none;
    }
};

// Both states list all five files, so a case also fails when a build that should be left alone has
// changed, not just when the active library is wrong.
struct SelectionCase {
    const char* title;
    Libraries before;
    Libraries after;
};

using B = LibraryBytes;

// The candidates never change; the active library and its old copy do.
const SelectionCase selection_cases[] = {
    {"the active library already is the first accepting build",
     {B::rejects, B::accepts_b, B::accepts_c, B::accepts_b, B::old_copy},
     {B::rejects, B::accepts_b, B::accepts_c, B::accepts_b, B::none}},
    {"a missing active library becomes a copy of the only accepting build",
     {B::rejects, B::without_check, B::accepts_c, B::none, B::none},
     {B::rejects, B::without_check, B::accepts_c, B::accepts_c, B::none}},
    {"a different active library is kept as the old copy, and of three accepting builds the first is installed",
     {B::accepts_a, B::accepts_b, B::accepts_c, B::accepts_c, B::none},
     {B::accepts_a, B::accepts_b, B::accepts_c, B::accepts_a, B::accepts_c}},
    {"a stale old copy is removed so the replaced library can take its name",
     {B::accepts_a, B::none, B::none, B::accepts_b, B::old_copy},
     {B::accepts_a, B::none, B::none, B::accepts_a, B::accepts_b}},
    {"when no build accepts, only the old copy goes",
     {B::rejects, B::without_check, B::rejects, B::accepts_a, B::old_copy},
     {B::rejects, B::without_check, B::rejects, B::accepts_a, B::none}},
    {"no build and no active library: nothing appears",
     {B::none, B::none, B::none, B::none, B::none},
     {B::none, B::none, B::none, B::none, B::none}},
    {"a check answering -1 accepts",
     {B::rejects, B::accepts_minus_one, B::accepts_c, B::none, B::none},
     {B::rejects, B::accepts_minus_one, B::accepts_c, B::accepts_minus_one, B::none}},
    {"a first build without the check is skipped",
     {B::without_check, B::accepts_b, B::accepts_c, B::accepts_c, B::none},
     {B::without_check, B::accepts_b, B::accepts_c, B::accepts_b, B::accepts_c}},
    {"a library of the same size that differs in one byte is replaced",
     {B::accepts_a, B::none, B::none, B::accepts_a_one_byte_changed, B::none},
     {B::accepts_a, B::none, B::none, B::accepts_a, B::accepts_a_one_byte_changed}},
    {"a library of another size is replaced",
     {B::accepts_a, B::none, B::none, B::accepts_a_longer, B::none},
     {B::accepts_a, B::none, B::none, B::accepts_a, B::accepts_a_longer}},
};

// Each of the five names is passed on, those with none included, so the state put down is the one
// the case lists.
void put_libraries(const SampleInstallation& installation, const Libraries& libraries)
{
    for (const char* name : library_names)
        installation.put(name, libraries.of(name));
}

// Absence and content are checked apart: an empty file where none is expected fails, and so does a
// missing file where bytes are expected, since an empty optional equals no string.
void expect_libraries(const SampleInstallation& installation, const Libraries& libraries)
{
    for (const char* name : library_names) {
        const LibraryBytes expected = libraries.of(name);
        const std::optional<std::string> actual = installation.contents(name);
        if (expected == LibraryBytes::none)
            EXPECT_FALSE(actual.has_value()) << name << " should not exist";
        else
            EXPECT_TRUE(actual == library_bytes(expected)) << name << " has other bytes";
    }
}

// The launcher started the game once, from the installation directory.
void expect_game_started(const SampleInstallation& installation)
{
    EXPECT_EQ(installation.starts(), Starts{installation.game_start()});
}

// The installation must be filled before the call, and its record of starts empty, as exactly one
// start is expected afterwards.
void run_and_expect(const SampleInstallation& installation, const Libraries& after)
{
    ChildProcess launcher;
    // A fatal assertion leaves only this function. The caller goes on, so a loop over cases still
    // runs the ones after a launcher that failed to run.
    ASSERT_TRUE(installation.run_launcher(launcher)) << launcher.failure();
    EXPECT_EQ(launcher.exit_code(), 0u);
    expect_libraries(installation, after);
    expect_game_started(installation);
}
}

TEST(LibrarySelection, InstallsTheFirstAcceptingBuildAndStartsTheGame)
{
    for (const SelectionCase& c : selection_cases) {
        SCOPED_TRACE(c.title);
        // A new installation for each case, so that no library, old copy or recorded start carries
        // over from the case before.
        const SampleInstallation installation;
        put_libraries(installation, c.before);
        run_and_expect(installation, c.after);
    }
}

TEST(LibrarySelection, OldCopyIsFoundInADirectoryNamedLikeTheLibrary)
{
    // The library's path now holds its name twice. Were the first match replaced, the launcher
    // would look in a directory that does not exist, and the stale old copy would stay in the way
    // of the replaced library. accepts_b under the old name at the end shows that it was found.
    const SampleInstallation installation("rvx_87.dll\\Velmora");
    put_libraries(installation, {B::accepts_a, B::none, B::none, B::accepts_b, B::old_copy});
    run_and_expect(installation, {B::accepts_a, B::none, B::none, B::accepts_a, B::accepts_b});
}

// Run on its own with a double-byte system code page (Traditional Chinese):
// the directory's second byte is a lower-case letter's code.
TEST(DoubleByteDirectory, OldCopyBesideTheLibraryIsFound)
{
    // On another code page the two bytes are two separate characters and the test would pass
    // without trying anything, so it stops here instead.
    ASSERT_TRUE(IsDBCSLeadByte(0xA5)) << "needs code page 950, not " << GetACP();
    // Together the two bytes are one character. Upper-casing byte by byte would turn 0x61 into
    // 0x41 and so name another directory.
    const SampleInstallation installation("\xA5\x61");
    put_libraries(installation, {B::accepts_a, B::none, B::none, B::accepts_b, B::old_copy});
    run_and_expect(installation, {B::accepts_a, B::none, B::none, B::accepts_a, B::accepts_b});
}

// A virus scanner, a backup or a second launcher may be reading the build,
// or the library it already is, while the launcher compares and copies:
// reading shares the files, so nothing stands in the way.
TEST(LibrarySelection, LibrariesThatAnotherProgramReadsAreStillCompared)
{
    const struct {
        const char* title;
        Libraries before;
        Libraries after;
        // The files held open during the run. The first install has only the build to hold; in the
        // second case both sides of the comparison are held.
        std::vector<const char*> being_read;
    } cases[] = {
        {"the first install",
         {B::accepts_a, B::none, B::none, B::none, B::none},
         {B::accepts_a, B::none, B::none, B::accepts_a, B::none},
         {"RVX_SSE.DLL"}},
        {"a library that already is the build",
         {B::accepts_a, B::none, B::none, B::accepts_a, B::none},
         {B::accepts_a, B::none, B::none, B::accepts_a, B::none},
         {"RVX_SSE.DLL", "RVX_87.DLL"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const SampleInstallation installation;
        put_libraries(installation, c.before);
        // The handles must stay open until the launcher has ended, so they are kept outside the
        // loop that opens them.
        std::vector<ScopedHandle> readers;
        for (const char* name : c.being_read) {
            readers.push_back(hold_for_reading(installation.file(name)));
            ASSERT_TRUE(readers.back()) << name;
        }
        std::vector<std::string> boxes;
        ChildProcess launcher;
        // Boxes are answered as they come up, so an unexpected question about a failed open or
        // read shows in the list instead of leaving the launcher waiting.
        ASSERT_TRUE(launcher.start_debugged(installation.launcher_command(), installation.path(),
                                            {answer_boxes_at_once(boxes)})) << launcher.failure();
        ASSERT_TRUE(launcher.wait_for_all()) << launcher.failure();
        EXPECT_EQ(boxes, std::vector<std::string>{});
        EXPECT_EQ(launcher.exit_code(), 0u);
        // Closed before the files are read back, so that the check itself does not depend on how
        // the readers share them.
        readers.clear();
        expect_libraries(installation, c.after);
        expect_game_started(installation);
    }
}

// Files copied from a CD are read-only, and a copy takes that over. Each run
// finds what the one before it left; the builds are never touched.
TEST(LibrarySelection, ReadOnlyFilesNeverFreezeTheInstalledBuild)
{
    // One start of the launcher: the build offered beforehand, then what the active library and
    // the old copy must hold afterwards.
    struct Run {
        LibraryBytes build;
        LibraryBytes active_after;
        LibraryBytes old_copy_after;
    };
    const struct {
        const char* title;
        LibraryBytes players_library;
        // Three runs are needed to reach each step. In the first sequence run 1 installs a, run 2
        // moves a to the old name and installs b, and run 3 must delete that a before b can take
        // its name. Windows refuses to delete a read-only file, so an attribute carried over from
        // the build would stop it there.
        std::vector<Run> runs;
    } sequences[] = {
        {"read-only builds and no library yet",
         B::none,
         {{B::accepts_a, B::accepts_a, B::none},
          {B::accepts_b, B::accepts_b, B::accepts_a},
          {B::accepts_c, B::accepts_c, B::accepts_b}}},
        {"the player's own library is read-only too",
         B::accepts_b,
         {{B::accepts_a, B::accepts_a, B::accepts_b}, {B::accepts_c, B::accepts_c, B::accepts_a}}},
    };
    for (const auto& sequence : sequences) {
        // Made once for the sequence and not once per run, because each run has to start from the
        // files the last one left.
        const SampleInstallation installation;
        installation.put("RVX_87.DLL", sequence.players_library);
        installation.set_read_only("RVX_87.DLL", true);
        for (std::size_t run = 0; run < sequence.runs.size(); ++run) {
            SCOPED_TRACE(std::string(sequence.title) + ", run " + std::to_string(run + 1));
            const Run& r = sequence.runs[run];
            installation.put("RVX_X87.DLL", r.build);
            installation.set_read_only("RVX_X87.DLL", true);
            // Without this the second run would find two starts on record where run_and_expect
            // allows one.
            installation.forget_starts();
            // RVX_X87.DLL is the only build present, so the launcher's choice is settled and just
            // the replacing is under test.
            run_and_expect(installation, {B::none, B::none, r.build, r.active_after, r.old_copy_after});
            EXPECT_FALSE(installation.read_only("RVX_87.DLL")) << "the next build could not replace it";
            EXPECT_TRUE(installation.read_only("RVX_X87.DLL")) << "the build was changed";
        }
    }
}

// A damaged library, or one whose dependencies are missing, can bring up a
// system box when it is loaded; every library is loaded with those boxes
// off, and the game is started under the error mode the launcher was given.
TEST(LibrarySelection, LibrariesAreLoadedWithoutSystemBoxes)
{
    // RVX_SSE.DLL rejects and RVX_K3D.DLL accepts, so the search ends at the second build and
    // RVX_X87.DLL is not loaded. The active library already equals the chosen build, so no file is
    // replaced.
    const SampleInstallation installation;
    put_libraries(installation, {B::rejects, B::accepts_b, B::accepts_c, B::accepts_b, B::none});
    struct ModeSet {
        UINT mode;
        bool before_the_game;
    };
    std::vector<ModeSet> modes_set;
    bool game_started = false;
    const StopAt setting{"kernel32.dll", "SetErrorMode",
                         [&](StoppedCall& call) {
                             // Whether the game has started is noted at the moment of the call, so
                             // a mode set after WinExec can be told from one set before it.
                             modes_set.push_back({static_cast<UINT>(call.argument(0)), !game_started});
                         },
                         true};
    const StopAt starting{"kernel32.dll", "WinExec", [&](StoppedCall&) { game_started = true; }};
    ChildProcess launcher;
    ASSERT_TRUE(launcher.start_debugged(installation.launcher_command(), installation.path(),
                                        {setting, starting})) << launcher.failure();
    ASSERT_TRUE(launcher.wait_for_all()) << launcher.failure();
    // If WinExec had not been seen, every mode would count as set before the game and the last
    // check would mean nothing.
    ASSERT_TRUE(game_started);
    expect_game_started(installation);

    const std::vector<LibraryLoad> loads = installation.library_loads();
    ASSERT_EQ(loads.size(), 3u) << "the active library and the first two builds";
    // Only this bit is tested; the launcher may have others set as well.
    for (const LibraryLoad& load : loads)
        EXPECT_TRUE(load.error_mode & SEM_FAILCRITICALERRORS) << load.library;
    // Wine starts every program with error mode 0: the last mode set before
    // the game starts must be that one again.
    UINT mode_at_start = 0;
    // The calls are in the order they were made, so the last one before the start wins: modes 1,
    // then 0, then 1 after the start give 0.
    for (const ModeSet& set : modes_set) {
        if (set.before_the_game)
            mode_at_start = set.mode;
    }
    EXPECT_EQ(mode_at_start, 0u);
}
