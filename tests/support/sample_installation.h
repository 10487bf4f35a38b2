#pragma once

#include "child_process.h"
#include "sample_log.h"
#include "scoped_state.h"
#include "test_files.h"

#include <optional>
#include <string>
#include <vector>

// What a vertex library file can hold in a test: one of the builds made by
// the tests, or bytes derived from one.
enum class LibraryBytes {
    none,
    accepts_a,
    accepts_b,
    accepts_c,
    accepts_minus_one,
    rejects,
    without_check,
    old_copy,
    accepts_a_one_byte_changed,
    accepts_a_longer,
    // The build followed by 2 MiB of data, as large builds are: more than
    // the first block of any copy.
    accepts_a_large,
    // Builds of the largest size players have: followed by 32 MiB of data.
    accepts_a_largest,
    accepts_b_largest,
};

std::string library_bytes(LibraryBytes bytes);

// A game installation in a temporary directory: the real launcher and
// settings tool, the sample program as the game "VLM.EXE", and whatever
// vertex libraries a test puts there. Programs started meanwhile record their
// starts in the sample log, sample libraries their loads in another.
class SampleInstallation {
public:
    // The installation directory is `directory` inside a fresh temporary one.
    explicit SampleInstallation(const std::string& directory = "Velmora");

    const std::string& path() const { return path_; }
    // The temporary directory the installation lies in.
    const TempDir& root() const { return root_; }
    std::string file(const std::string& name) const { return path_ + "\\" + name; }
    void put(const std::string& name, LibraryBytes bytes) const;
    std::optional<std::string> contents(const std::string& name) const;

    // Where the player starts programs from: a folder beside the installation.
    std::string desktop() const { return root_.make_dir("desktop"); }
    // The command that starts the installed settings tool.
    std::string settings_tool_command() const { return "\"" + file("Quensel.exe") + "\""; }
    // The command that starts the installed launcher with that command tail.
    std::string launcher_command(const std::string& tail = "") const;
    // Runs the launcher from the installation directory and waits for it and
    // for everything it starts; false when that takes too long.
    bool run_launcher(ChildProcess& launcher, const std::string& tail = "") const;
    // The same, started with another current directory, as from a shortcut's
    // "Start in" or a command prompt.
    bool run_launcher_in(const std::string& directory, ChildProcess& launcher) const;

    Starts starts() const { return read_starts(log_path_); }
    // Where the sample program records its starts.
    const std::string& start_log() const { return log_path_; }
    // The game as the launcher starts it: "VLM.EXE" shown normally, on NT,
    // in that directory (the installation's unless given), where VIDEO.DAT
    // holds those bytes (none unless given).
    ProgramStart game_start(const std::optional<std::string>& settings = std::nullopt) const;
    ProgramStart game_start_in(const std::string& directory,
                               const std::optional<std::string>& settings = std::nullopt) const;
    void forget_starts() const { remove_tree(log_path_); }
    std::vector<LibraryLoad> library_loads() const { return read_library_loads(library_log_path_); }

    // Makes a file read-only, as files copied from a CD are, or writable again.
    void set_read_only(const std::string& name, bool read_only) const;
    bool read_only(const std::string& name) const;

private:
    TempDir root_;
    std::string path_;
    std::string log_path_;
    ScopedEnvironment log_setting_;
    std::string library_log_path_;
    ScopedEnvironment library_log_setting_;
};
