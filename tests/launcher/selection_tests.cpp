// Which vertex library the launcher installs, seen in the files it leaves.
#include "sample_installation.h"

#include <gtest/gtest.h>

namespace {
const char* const library_names[] = {"RVX_SSE.DLL", "RVX_K3D.DLL", "RVX_X87.DLL", "RVX_87.DLL",
                                     "RVX_OLD.DLL"};

struct Libraries {
    LibraryBytes sse, k3d, x87, active, old_copy;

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

void put_libraries(const SampleInstallation& installation, const Libraries& libraries)
{
    for (const char* name : library_names)
        installation.put(name, libraries.of(name));
}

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
    const std::vector<ProgramStart> starts = installation.starts();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].command_line, "VLM.EXE");
    EXPECT_EQ(starts[0].directory, installation.path());
}

void run_and_expect(const SampleInstallation& installation, const Libraries& after)
{
    ChildProcess launcher;
    ASSERT_TRUE(installation.run_launcher(launcher));
    EXPECT_EQ(launcher.exit_code(), 0u);
    expect_libraries(installation, after);
    expect_game_started(installation);
}
}

TEST(LibrarySelection, InstallsTheFirstAcceptingBuildAndStartsTheGame)
{
    for (const SelectionCase& c : selection_cases) {
        SCOPED_TRACE(c.title);
        const SampleInstallation installation;
        put_libraries(installation, c.before);
        run_and_expect(installation, c.after);
    }
}

TEST(LibrarySelection, OldCopyIsFoundInADirectoryNamedLikeTheLibrary)
{
    const SampleInstallation installation("rvx_87.dll\\Velmora");
    put_libraries(installation, {B::accepts_a, B::none, B::none, B::accepts_b, B::old_copy});
    run_and_expect(installation, {B::accepts_a, B::none, B::none, B::accepts_a, B::accepts_b});
}

// Run on its own with a double-byte system code page (Traditional Chinese):
// the directory's second byte is a lower-case letter's code.
TEST(DoubleByteDirectory, OldCopyBesideTheLibraryIsFound)
{
    ASSERT_TRUE(IsDBCSLeadByte(0xA5)) << "needs code page 950, not " << GetACP();
    const SampleInstallation installation("\xA5\x61");
    put_libraries(installation, {B::accepts_a, B::none, B::none, B::accepts_b, B::old_copy});
    run_and_expect(installation, {B::accepts_a, B::none, B::none, B::accepts_a, B::accepts_b});
}
