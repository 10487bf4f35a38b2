// The launcher when files stand in its way.
#include "sample_installation.h"
#include "scoped_state.h"
#include "window_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

namespace {
// The player answers the report that a library cannot be opened (the active
// one unless named), an error box; a debugger or a log tool has the report
// while the box is up. The launcher then ends as after any fatal report.
void answer_cannot_open_report(ChildProcess& launcher, const std::vector<UINT>& box_styles,
                               const std::string& library = "RVX_87.DLL")
{
    const std::string report = "Error opening file " + library + ".";
    const HWND box = wait_for_message_box(launcher.id(), "Dunmere");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(message_text(box), report);
    EXPECT_EQ(launcher.debug_output(), (std::vector<std::string>{report, "\n"}))
        << "the debugger must have the report while its box is up";
    press_button(box, IDOK);
    ASSERT_TRUE(launcher.wait_for_all()) << launcher.failure();
    EXPECT_EQ(launcher.exit_code(), fatal_exit_code);
    EXPECT_EQ(box_styles, std::vector<UINT>{MB_OK | MB_ICONERROR});
}

// A directory in `root` deep enough that the file `sized` in it has a path
// of `length` characters, holding that active library, a build that accepts
// this processor and the installed launcher as V.EXE: a short name, so the
// program's own path still fits.
std::string deep_launcher_directory(const TempDir& root, const SampleInstallation& installation,
                                    const std::string& sized, std::size_t length, LibraryBytes active)
{
    const std::string directory = root.make_dir(std::string(length - 2 - sized.size() - root.path().size(), 'd'));
    write_file(directory + "\\RVX_87.DLL", library_bytes(active));
    write_file(directory + "\\RVX_SSE.DLL", library_bytes(LibraryBytes::accepts_a));
    copy_file(installation.file("Velmora.exe"), directory + "\\V.EXE");
    return directory;
}
}

TEST(LauncherFailure, ALibraryItCannotOpenEndsItWithAReportAndNoGame)
{
    const SampleInstallation installation;
    installation.put("RVX_SSE.DLL", LibraryBytes::accepts_a);
    installation.put("RVX_87.DLL", LibraryBytes::accepts_b);
    const ScopedHandle running_game = hold_exclusively(installation.file("RVX_87.DLL"));
    ASSERT_TRUE(running_game);

    std::vector<UINT> box_styles;
    ChildProcess launcher;
    ASSERT_TRUE(launcher.start_debugged(installation.launcher_command(), installation.path(),
                                        {record_box_styles(box_styles)})) << launcher.failure();
    answer_cannot_open_report(launcher, box_styles);
    EXPECT_EQ(installation.starts(), Starts{}) << "the game must not start";
    EXPECT_FALSE(installation.contents("RVX_OLD.DLL").has_value());
}

// An updater, or a file restore, is still writing the chosen build when the
// launcher comes to read it: it shares reading, not writing. The launcher
// cannot open the build for a whole read, reports it and starts nothing, and
// no half-written build becomes the game's library.
TEST(LauncherFailure, ABuildAnotherProgramIsStillWritingIsNeverInstalled)
{
    const SampleInstallation installation;
    installation.put("RVX_SSE.DLL", LibraryBytes::accepts_a);
    installation.put("RVX_87.DLL", LibraryBytes::accepts_b);
    const std::string build = installation.file("RVX_SSE.DLL");

    // The writing begins once the probe has freed the build: half of it is
    // written so far.
    const LONG written = static_cast<LONG>(library_bytes(LibraryBytes::accepts_a).size() / 2);
    ScopedHandle updater;
    const StopAt at_open{"kernel32.dll", "CreateFileA",
                         [&](StoppedCall& call) {
                             if (updater || call.text_argument(0) != build)
                                 return;
                             updater = hold_for_writing(build);
                             SetFilePointer(updater.get(), written, nullptr, FILE_BEGIN);
                             SetEndOfFile(updater.get());
                         },
                         true};
    std::vector<UINT> box_styles;
    ChildProcess launcher;
    ASSERT_TRUE(launcher.start_debugged(installation.launcher_command(), installation.path(),
                                        {at_open, record_box_styles(box_styles)})) << launcher.failure();
    answer_cannot_open_report(launcher, box_styles, build);
    ASSERT_TRUE(updater) << "the launcher never opened the build";
    updater.reset();
    EXPECT_EQ(installation.starts(), Starts{}) << "the game must not start";
    EXPECT_TRUE(installation.contents("RVX_87.DLL") == library_bytes(LibraryBytes::accepts_b))
        << "the game's library was replaced by " << installation.contents("RVX_87.DLL").value_or("").size()
        << " bytes";
    EXPECT_FALSE(installation.contents("RVX_OLD.DLL").has_value());
}

TEST(LauncherFailure, AFailedCopyPutsThePreviousLibraryBack)
{
    const SampleInstallation installation;
    installation.put("RVX_SSE.DLL", LibraryBytes::accepts_a);
    installation.put("RVX_87.DLL", LibraryBytes::accepts_b);

    // Between setting the library aside and copying the new one in, something
    // leaves a broken file at the library's name and another program takes
    // the new build without sharing it, so the copy fails.
    ScopedHandle scanner;
    StopAt at_copy{"kernel32.dll", "CopyFileA", [&](StoppedCall&) {
                       write_file(installation.file("RVX_87.DLL"), "broken");
                       scanner = hold_exclusively(installation.file("RVX_SSE.DLL"));
                   }};
    ChildProcess launcher;
    ASSERT_TRUE(launcher.start_debugged(installation.launcher_command(), installation.path(), {at_copy}))
        << launcher.failure();
    ASSERT_TRUE(launcher.wait_for_all()) << launcher.failure();
    ASSERT_TRUE(launcher.stopped());
    ASSERT_TRUE(scanner);
    scanner.reset();

    EXPECT_EQ(launcher.exit_code(), 0u);
    EXPECT_EQ(installation.contents("RVX_87.DLL"), library_bytes(LibraryBytes::accepts_b));
    EXPECT_FALSE(installation.contents("RVX_OLD.DLL").has_value());
    EXPECT_EQ(installation.starts(), Starts{installation.game_start()});
}

// Each copy stops part-way, as on a disk that fills up: what it wrote stays
// and it fails. No part of the build may stay as the game's library.
TEST(LauncherFailure, ACopyCutShortByAFullDiskLeavesNoPartOfTheLibrary)
{
    const SampleInstallation installation;
    installation.put("RVX_SSE.DLL", LibraryBytes::accepts_a);

    StopAt at_copy{"kernel32.dll", "CopyFileA", [&](StoppedCall& call) {
                       const std::string source = call.text_argument(0);
                       const std::string target = call.text_argument(1);
                       const std::string target_path =
                           target.find('\\') == std::string::npos ? installation.file(target) : target;
                       write_file(target_path, read_file(source).value_or("").substr(0, 1024));
                       // An empty target name: the copy itself fails.
                       call.set_argument(1, call.argument(0) + source.size());
                   },
                   true};
    std::vector<UINT> box_styles;
    ChildProcess launcher;
    ASSERT_TRUE(launcher.start_debugged(installation.launcher_command(), installation.path(),
                                        {at_copy, record_box_styles(box_styles)})) << launcher.failure();
    answer_cannot_open_report(launcher, box_styles);
    EXPECT_FALSE(installation.contents("RVX_87.DLL").has_value());
    EXPECT_FALSE(installation.contents("RVX_OLD.DLL").has_value());
    EXPECT_EQ(installation.starts(), Starts{}) << "the game must not start without its library";
}

TEST(LauncherFailure, AnOldCopyInTheCurrentDirectoryKeepsALibraryFoundElsewhere)
{
    const SampleInstallation installation;
    installation.put("RVX_SSE.DLL", LibraryBytes::accepts_a);
    installation.put("RVX_87.DLL", LibraryBytes::accepts_b);
    const TempDir elsewhere;
    write_file(elsewhere / "RVX_OLD.DLL", "someone else's");

    ChildProcess launcher;
    ASSERT_TRUE(installation.run_launcher_in(elsewhere.path(), launcher)) << launcher.failure();

    EXPECT_EQ(launcher.exit_code(), 0u);
    EXPECT_EQ(installation.contents("RVX_87.DLL"), library_bytes(LibraryBytes::accepts_b));
    EXPECT_FALSE(installation.contents("RVX_OLD.DLL").has_value());
    EXPECT_EQ(read_file(elsewhere / "RVX_OLD.DLL"), "someone else's");
    EXPECT_EQ(installation.starts(), Starts{installation.game_start_in(elsewhere.path())});
}

TEST(LauncherFailure, ALibraryPathTooLongForItsBufferIsNeverUsed)
{
    const SampleInstallation installation;
    // The launcher and its active library lie in a directory whose library
    // path has 260 characters: one more than the module name buffer can hold.
    const TempDir elsewhere;
    const std::string directory =
        deep_launcher_directory(elsewhere, installation, "RVX_87.DLL", MAX_PATH, LibraryBytes::accepts_b);
    const std::string active = directory + "\\RVX_87.DLL";
    ASSERT_EQ(active.size(), static_cast<std::size_t>(MAX_PATH));

    ChildProcess launcher;
    ASSERT_TRUE(launcher.start("\"" + directory + "\\V.EXE\"", installation.path())) << launcher.failure();
    ASSERT_TRUE(launcher.wait_for_all()) << launcher.failure();

    EXPECT_EQ(launcher.exit_code(), 0u);
    EXPECT_EQ(read_file(active), library_bytes(LibraryBytes::accepts_b));
    EXPECT_FALSE(exists(directory + "\\RVX_OLD.DLL"));
    EXPECT_FALSE(installation.contents("RVX_87.DLL").has_value());
    EXPECT_EQ(installation.starts(), Starts{installation.game_start()});
}

// The longest library path Windows hands out, 259 characters: the retry
// question and the fatal report name it whole, as the player must see it.
TEST(LauncherFailure, TheQuestionAndTheReportNameALibraryPathOf259CharactersWhole)
{
    const SampleInstallation installation;
    const TempDir elsewhere;
    const std::string directory =
        deep_launcher_directory(elsewhere, installation, "RVX_SSE.DLL", MAX_PATH - 1, LibraryBytes::accepts_a);
    const std::string build = directory + "\\RVX_SSE.DLL";
    ASSERT_EQ(build.size(), static_cast<std::size_t>(MAX_PATH - 1));

    // The second read, of the build, is handed a handle that is no file.
    const StopAt failed_read{"kernel32.dll", "ReadFile",
                             [](StoppedCall& call) {
                                 if (call.number == 2)
                                     call.set_argument(0, reinterpret_cast<ULONG_PTR>(INVALID_HANDLE_VALUE));
                             },
                             true};
    const StopAt failed_open{"kernel32.dll", "CreateFileA",
                             [&](StoppedCall& call) {
                                 constexpr int create_file_arguments = 7;
                                 if (call.text_argument(0) == build)
                                     call.return_now(reinterpret_cast<ULONG_PTR>(INVALID_HANDLE_VALUE),
                                                     ERROR_SHARING_VIOLATION, create_file_arguments);
                             },
                             true};
    const struct {
        const char* title;
        StopAt stop;
        std::string text;
        int answer;
        DWORD exit_code;
    } cases[] = {
        {"a failed read: the retry question", failed_read, "Error reading file " + build + ", Retry ?", IDNO, 0},
        {"a build that cannot be opened: the fatal report", failed_open, "Error opening file " + build + ".", IDOK,
         fatal_exit_code},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        ChildProcess launcher;
        ASSERT_TRUE(launcher.start_debugged("\"" + directory + "\\V.EXE\"", installation.path(), {c.stop}));
        const HWND box = wait_for_message_box(launcher.id(), "Dunmere");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(message_text(box), c.text);
        press_button(box, c.answer);
        ASSERT_TRUE(launcher.wait_for_all());
        EXPECT_EQ(launcher.exit_code(), c.exit_code);
    }
}

// A library of 4 GiB - 1 bytes: its size's low 32 bits are 0xFFFFFFFF, which
// is no failure. It differs from the chosen build, so it is replaced.
TEST(LauncherFailure, ALibraryOfFourGibibytesLessOneIsReplaced)
{
    const SampleInstallation installation;
    installation.put("RVX_SSE.DLL", LibraryBytes::accepts_a);
    {
        const ScopedHandle huge(CreateFileA(installation.file("RVX_87.DLL").c_str(), GENERIC_WRITE, 0,
                                            nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(huge);
        LARGE_INTEGER size{};
        size.QuadPart = 0xFFFFFFFFLL;
        ASSERT_TRUE(SetFilePointerEx(huge.get(), size, nullptr, FILE_BEGIN));
        ASSERT_TRUE(SetEndOfFile(huge.get()));
    }

    ChildProcess launcher;
    ASSERT_TRUE(installation.run_launcher(launcher)) << launcher.failure();

    // Sizes first: the huge file is never read into this process.
    const auto size_of = [&](const char* name) {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (!GetFileAttributesExA(installation.file(name).c_str(), GetFileExInfoStandard, &data))
            return -1LL;
        return static_cast<long long>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
    };
    EXPECT_EQ(launcher.exit_code(), 0u);
    EXPECT_EQ(size_of("RVX_OLD.DLL"), 0xFFFFFFFFLL);
    ASSERT_EQ(size_of("RVX_87.DLL"), static_cast<long long>(library_bytes(LibraryBytes::accepts_a).size()));
    EXPECT_EQ(installation.contents("RVX_87.DLL"), library_bytes(LibraryBytes::accepts_a));
    EXPECT_EQ(installation.starts(), Starts{installation.game_start()});
}

// Started from another folder (a shortcut's "Start in", a command prompt),
// the launcher never runs a library that lies there: also on systems older
// than SetDefaultDllDirectories (Windows XP to 7 without its update).
TEST(LauncherFailure, ALibraryInTheCurrentDirectoryIsNeverLoaded)
{
    for (const bool older_system : {false, true}) {
        SCOPED_TRACE(older_system ? "without SetDefaultDllDirectories" : "with SetDefaultDllDirectories");
        const SampleInstallation installation;
        installation.put("RVX_SSE.DLL", LibraryBytes::rejects);
        installation.put("RVX_X87.DLL", LibraryBytes::accepts_b);
        installation.put("RVX_87.DLL", LibraryBytes::accepts_b);
        const TempDir elsewhere;
        write_file(elsewhere / "RVX_K3D.DLL", library_bytes(LibraryBytes::accepts_c));
        write_file(elsewhere / "RVX_87.DLL", library_bytes(LibraryBytes::accepts_c));

        const std::vector<StopAt> stops = older_system ? without_default_dll_directories() : std::vector<StopAt>{};
        ChildProcess launcher;
        ASSERT_TRUE(launcher.start_debugged(installation.launcher_command(), elsewhere.path(), stops))
            << launcher.failure();
        ASSERT_TRUE(launcher.wait_for_all()) << launcher.failure();

        EXPECT_EQ(launcher.exit_code(), 0u);
        EXPECT_TRUE(installation.contents("RVX_87.DLL") == library_bytes(LibraryBytes::accepts_b))
            << "the installed library was changed";
        EXPECT_FALSE(installation.contents("RVX_OLD.DLL").has_value());
        EXPECT_TRUE(read_file(elsewhere / "RVX_87.DLL") == library_bytes(LibraryBytes::accepts_c))
            << "the current directory's library was changed";
        EXPECT_FALSE(exists(elsewhere / "RVX_OLD.DLL")) << "the current directory's library was replaced";
        EXPECT_EQ(installation.starts(), Starts{installation.game_start_in(elsewhere.path())});
    }
}

// A loader that takes a library for a module it already has hands that
// module back: Wine's does when it cannot read the library's file. Asked for
// the installed library or for a build, it gives the launcher itself. The
// launcher renames and copies over only its own libraries, never itself.
TEST(LauncherFailure, ALoaderThatHandsBackTheLauncherItselfLeavesTheLauncherWhole)
{
    const struct {
        const char* title;
        std::vector<std::string> handed_back;
        LibraryBytes active_after;
        LibraryBytes old_copy_after;
    } cases[] = {
        {"asked for the installed library: it counts as not loaded, and the one in the folder is replaced",
         {"RVX_87.DLL"}, LibraryBytes::accepts_b, LibraryBytes::accepts_c},
        {"asked for each build: none loads, and nothing changes", {"RVX_SSE.DLL", "RVX_K3D.DLL", "RVX_X87.DLL"},
         LibraryBytes::accepts_c, LibraryBytes::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const SampleInstallation installation;
        installation.put("RVX_SSE.DLL", LibraryBytes::rejects);
        installation.put("RVX_K3D.DLL", LibraryBytes::accepts_b);
        installation.put("RVX_X87.DLL", LibraryBytes::accepts_c);
        installation.put("RVX_87.DLL", LibraryBytes::accepts_c);
        const std::string launcher_bytes = installation.contents("Velmora.exe").value();

        int handed_back = 0;
        const StopAt at_load{"kernel32.dll", "LoadLibraryA",
                             [&](StoppedCall& call) {
                                 const std::string name = call.text_argument(0);
                                 if (std::find(c.handed_back.begin(), c.handed_back.end(), name)
                                     == c.handed_back.end())
                                     return;
                                 call.set_text_argument(0, installation.file("Velmora.exe"));
                                 ++handed_back;
                             },
                             true};
        ChildProcess launcher;
        ASSERT_TRUE(launcher.start_debugged(installation.launcher_command(), installation.path(), {at_load}))
            << launcher.failure();
        ASSERT_TRUE(launcher.wait_for_all()) << launcher.failure();

        EXPECT_EQ(handed_back, static_cast<int>(c.handed_back.size()));
        EXPECT_TRUE(installation.contents("Velmora.exe") == launcher_bytes) << "the launcher was changed";
        EXPECT_EQ(launcher.exit_code(), 0u);
        EXPECT_TRUE(installation.contents("RVX_87.DLL") == library_bytes(c.active_after))
            << "the installed library is not the one expected";
        EXPECT_TRUE(installation.contents("RVX_OLD.DLL").value_or("") == library_bytes(c.old_copy_after))
            << "the old copy is not the one expected";
        EXPECT_EQ(installation.starts().size(), 1u) << "the game was not started";
    }
}

// No block can be had for either library (here: the launcher asks for more
// than half the address space), so it cannot tell whether they differ: it
// leaves the installed one alone, says nothing and starts the game.
TEST(LauncherFailure, LibrariesTooBigForABlockAreLeftAsTheyAre)
{
    const SampleInstallation installation;
    installation.put("RVX_SSE.DLL", LibraryBytes::accepts_a);
    installation.put("RVX_87.DLL", LibraryBytes::accepts_a_one_byte_changed);
    const ULONG_PTR library_size = library_bytes(LibraryBytes::accepts_a).size();
    int refused = 0;
    const StopAt at_malloc{"msvcrt.dll", "malloc",
                           [&](StoppedCall& call) {
                               if (call.argument(0) != library_size)
                                   return;
                               call.set_argument(0, ~ULONG_PTR{0} / 2 + 1);
                               ++refused;
                           },
                           true};
    std::vector<std::string> boxes;
    ChildProcess launcher;
    ASSERT_TRUE(launcher.start_debugged(installation.launcher_command(), installation.path(),
                                        {at_malloc, answer_boxes_at_once(boxes)})) << launcher.failure();
    ASSERT_TRUE(launcher.wait_for_all()) << launcher.failure();

    EXPECT_GE(refused, 1) << "no block of the libraries' size was asked for";
    EXPECT_EQ(boxes, std::vector<std::string>{});
    EXPECT_EQ(launcher.exit_code(), 0u);
    EXPECT_TRUE(installation.contents("RVX_87.DLL") == library_bytes(LibraryBytes::accepts_a_one_byte_changed))
        << "the installed library was replaced";
    EXPECT_FALSE(installation.contents("RVX_OLD.DLL").has_value());
    EXPECT_EQ(installation.starts(), Starts{installation.game_start()});
}

// Wine ends a copy whose read of the build fails (a bad sector, a dropped
// network drive) with success, leaving the library cut short: empty when the
// first read fails, the first block when a later one does. Such a copy is a
// failed one: nothing of it stays under the library's name.
TEST(LauncherFailure, ACopyWhoseReadFailsIsAFailedCopy)
{
    const struct {
        const char* title;
        LibraryBytes active_before;
        int failing_read;
        std::vector<std::string> boxes;
        DWORD exit_code;
        bool game_starts;
    } cases[] = {
        {"the first install, its first read failing: the library cannot be opened", LibraryBytes::none, 1,
         {"Error opening file RVX_87.DLL."}, fatal_exit_code, false},
        {"the first install, its second read failing: the library cannot be opened", LibraryBytes::none, 2,
         {"Error opening file RVX_87.DLL."}, fatal_exit_code, false},
        {"a swap, its first read failing: the previous library goes back", LibraryBytes::accepts_b, 1, {}, 0, true},
        {"a swap, its second read failing: the previous library goes back", LibraryBytes::accepts_b, 2, {}, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const SampleInstallation installation;
        installation.put("RVX_SSE.DLL", LibraryBytes::accepts_a_large);
        installation.put("RVX_87.DLL", c.active_before);

        // That read of every copy fails as a damaged disk's does: the copy's
        // own reads are made inside the system DLL, not through KERNEL32's entry.
        bool copying = false;
        int reads = 0;
        int failed = 0;
        const StopAt at_copy{"kernel32.dll", "CopyFileA",
                             [&](StoppedCall&) {
                                 copying = true;
                                 reads = 0;
                             },
                             true};
        const StopAt at_read{"kernelbase.dll", "ReadFile",
                             [&](StoppedCall& call) {
                                 if (!copying || ++reads != c.failing_read)
                                     return;
                                 copying = false;
                                 ++failed;
                                 call.return_now(FALSE, ERROR_CRC, 5);
                             },
                             true};
        std::vector<std::string> boxes;
        ChildProcess launcher;
        ASSERT_TRUE(launcher.start_debugged(installation.launcher_command(), installation.path(),
                                            {at_copy, at_read, answer_boxes_at_once(boxes)})) << launcher.failure();
        ASSERT_TRUE(launcher.wait_for_all()) << launcher.failure();

        EXPECT_GE(failed, 1) << "no copy made that many reads";
        EXPECT_EQ(boxes, c.boxes);
        EXPECT_EQ(launcher.exit_code(), c.exit_code);
        const std::optional<std::string> active = installation.contents("RVX_87.DLL");
        if (c.active_before == LibraryBytes::none)
            EXPECT_FALSE(active.has_value()) << "a library of " << active->size() << " bytes was left";
        else
            EXPECT_TRUE(active == library_bytes(c.active_before))
                << "the previous library is not back: " << active.value_or("").size() << " bytes";
        EXPECT_FALSE(installation.contents("RVX_OLD.DLL").has_value());
        EXPECT_EQ(installation.starts(), c.game_starts ? Starts{installation.game_start()} : Starts{});
    }
}

class FailedRead : public ::testing::TestWithParam<bool> {};

// The player is asked about a library read that failed; answering No makes
// the library count as different, so it is replaced; Yes reads it again.
TEST_P(FailedRead, AsksWhetherToRetry)
{
    const bool retry = GetParam();
    const SampleInstallation installation;
    installation.put("RVX_SSE.DLL", LibraryBytes::accepts_a);
    installation.put("RVX_87.DLL", LibraryBytes::accepts_a);

    // The first read, of the active library, is handed a handle that is no file.
    StopAt at_read{"kernel32.dll", "ReadFile", [](StoppedCall& call) {
                       call.set_argument(0, reinterpret_cast<ULONG_PTR>(INVALID_HANDLE_VALUE));
                   }};
    std::vector<UINT> box_styles;
    ChildProcess launcher;
    ASSERT_TRUE(launcher.start_debugged(installation.launcher_command(), installation.path(),
                                        {at_read, record_box_styles(box_styles)})) << launcher.failure();
    const HWND question = wait_for_message_box(launcher.id(), "Dunmere");
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(message_text(question),
              "Error reading file " + installation.file("RVX_87.DLL") + ", Retry ?");
    press_button(question, retry ? IDYES : IDNO);
    ASSERT_TRUE(launcher.wait_for_all()) << launcher.failure();
    // Yes and No with the exclamation icon, blocking the whole program.
    EXPECT_EQ(box_styles, std::vector<UINT>{MB_YESNO | MB_ICONEXCLAMATION | MB_TASKMODAL});

    EXPECT_EQ(launcher.exit_code(), 0u);
    EXPECT_EQ(installation.contents("RVX_87.DLL"), library_bytes(LibraryBytes::accepts_a));
    if (retry)
        EXPECT_FALSE(installation.contents("RVX_OLD.DLL").has_value());
    else
        EXPECT_EQ(installation.contents("RVX_OLD.DLL"), library_bytes(LibraryBytes::accepts_a));
    EXPECT_EQ(installation.starts(), Starts{installation.game_start()});
}

INSTANTIATE_TEST_SUITE_P(LauncherFailure, FailedRead, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& answer) {
                             return answer.param ? "Yes" : "No";
                         });
