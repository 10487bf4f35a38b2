#include "sample_installation.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace {
// The bytes of a library the tests built.
std::string built(const char* name)
{
    return read_file(build_file(name)).value();
}

// A build with as many bytes of the data large builds carry after it.
std::string made_large(LibraryBytes bytes, std::size_t data_size)
{
    return library_bytes(bytes) + std::string(data_size, '\x5A');
}
}

std::string library_bytes(LibraryBytes bytes)
{
    switch (bytes) {
    case LibraryBytes::none:
        return {};
    case LibraryBytes::accepts_a:
        return built("vertex_accepts_a.dll");
    case LibraryBytes::accepts_b:
        return built("vertex_accepts_b.dll");
    case LibraryBytes::accepts_c:
        return built("vertex_accepts_c.dll");
    case LibraryBytes::accepts_minus_one:
        return built("vertex_accepts_minus_one.dll");
    case LibraryBytes::rejects:
        return built("vertex_rejects.dll");
    case LibraryBytes::without_check:
        return built("vertex_without_check.dll");
    case LibraryBytes::old_copy:
        return "a stale old copy";
    case LibraryBytes::accepts_a_one_byte_changed: {
        std::string changed = library_bytes(LibraryBytes::accepts_a);
        changed.back() ^= 1;
        return changed;
    }
    case LibraryBytes::accepts_a_longer:
        return library_bytes(LibraryBytes::accepts_a) + '\0';
    case LibraryBytes::accepts_a_large:
        return made_large(LibraryBytes::accepts_a, 2 << 20);
    case LibraryBytes::accepts_a_largest:
        return made_large(LibraryBytes::accepts_a, 32 << 20);
    case LibraryBytes::accepts_b_largest:
        return made_large(LibraryBytes::accepts_b, 32 << 20);
    }
    return {};
}

SampleInstallation::SampleInstallation(const std::string& directory)
    : path_(root_.make_dir(directory)),
      log_path_(root_ / "starts.log"),
      log_setting_("SAMPLE_PROGRAM_LOG", log_path_),
      library_log_path_(root_ / "libraries.log"),
      library_log_setting_("SAMPLE_LIBRARY_LOG", library_log_path_)
{
    copy_file(build_file("Velmora.exe"), file("Velmora.exe"));
    copy_file(build_file("Quensel.exe"), file("Quensel.exe"));
    copy_file(build_file("sample_program.exe"), file("VLM.EXE"));
}

void SampleInstallation::put(const std::string& name, LibraryBytes bytes) const
{
    set_read_only(name, false);
    const bool done = bytes == LibraryBytes::none
                          ? DeleteFileA(file(name).c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND
                          : write_file(file(name), library_bytes(bytes));
    const DWORD error = GetLastError();
    EXPECT_TRUE(done) << "could not put " << file(name) << " in place: " << error_text(error);
}

void SampleInstallation::set_read_only(const std::string& name, bool read_only) const
{
    const DWORD attributes = GetFileAttributesA(file(name).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
        SetFileAttributesA(file(name).c_str(), read_only ? attributes | FILE_ATTRIBUTE_READONLY
                                                         : attributes & ~FILE_ATTRIBUTE_READONLY);
}

bool SampleInstallation::read_only(const std::string& name) const
{
    const DWORD attributes = GetFileAttributesA(file(name).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

std::optional<std::string> SampleInstallation::contents(const std::string& name) const
{
    return read_file(file(name));
}

ProgramStart SampleInstallation::game_start(const std::optional<std::string>& settings) const
{
    return game_start_in(path_, settings);
}

ProgramStart SampleInstallation::game_start_in(const std::string& directory,
                                               const std::optional<std::string>& settings) const
{
    return {file("VLM.EXE"), "VLM.EXE", directory, SW_SHOWNORMAL, VER_PLATFORM_WIN32_NT, settings_seen(settings)};
}

std::string SampleInstallation::launcher_command(const std::string& tail) const
{
    const std::string program = "\"" + file("Velmora.exe") + "\"";
    return tail.empty() ? program : program + " " + tail;
}

bool SampleInstallation::run_launcher(ChildProcess& launcher, const std::string& tail) const
{
    return launcher.start(launcher_command(tail), path_) && launcher.wait_for_all();
}

bool SampleInstallation::run_launcher_in(const std::string& directory, ChildProcess& launcher) const
{
    return launcher.start(launcher_command(), directory) && launcher.wait_for_all();
}
