// Quensel.exe with a Direct3D runtime of the tests' own, whose adapter has
// modes of many resolutions and answers for its hardware device only, as on
// a player's machine without the SDK's reference device.
#include "resources/resource.h"
#include "sample_installation.h"
#include "scoped_state.h"
#include "window_driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
constexpr char stand_in_runtime[] = "stand_in_d3d9.dll";

class StandInRuntime : public ::testing::Test {
protected:
    void SetUp() override { key.install(installation.path()); }

    SampleInstallation installation;
    InstallKey key;
};
}

// The dialog's own set-up chooses the device the checks ask about; of
// 800 or 1024 wide modes only those 600 or 768 high are offered.
TEST_F(StandInRuntime, TheDialogListsTheHardwareDevicesModesOfTheTwoResolutionsOnly)
{
    copy_file(build_file(stand_in_runtime), installation.file("d3d9.dll"));
    const DllOverride runtime("Quensel.exe", "d3d9", "native");
    ChildProcess tool;
    ASSERT_TRUE(tool.start(installation.settings_tool_command(), installation.desktop())) << tool.failure();
    const HWND dialog = wait_for_window(tool.id(), "Velmora", dialog_class);
    ASSERT_NE(dialog, nullptr);

    EXPECT_EQ(list_entries(dialog, IDC_DISPLAY_MODES),
              (std::vector<std::string>{"800 x 600 (32bits) - 60Hz", "1024 x 768 (32bits) - 60Hz"}));
    EXPECT_EQ(entry_value(dialog, IDC_DISPLAY_MODES, 0), 2);
    EXPECT_EQ(entry_value(dialog, IDC_DISPLAY_MODES, 1), 5);
    EXPECT_EQ(selected_entry(dialog, IDC_DISPLAY_MODES), 1);
    press_button(dialog, IDC_CANCEL);
    ASSERT_TRUE(tool.wait_for_all()) << tool.failure();
}

// Started from a folder holding a "d3d9.dll" on a machine whose system
// lacks Direct3D 9, the tool reports the missing runtime instead of
// loading that library: also on systems older than SetDefaultDllDirectories
// (Windows XP to 7 without its update).
TEST_F(StandInRuntime, ARuntimeInThePlayersCurrentDirectoryIsNeverLoaded)
{
    copy_file(build_file(stand_in_runtime), installation.desktop() + "\\d3d9.dll");
    // A system without Direct3D 9: Wine's own runtime refused, and its
    // placeholder file, which would end the search before the current
    // directory, moved away.
    const DllOverride without_wines_runtime("Quensel.exe", "d3d9", "native");
    ASSERT_FALSE(system_directory().empty());
    const ScopedFileAside system_runtime(system_directory() + "\\d3d9.dll");
    ASSERT_TRUE(system_runtime.moved());
    for (const bool older_system : {false, true}) {
        SCOPED_TRACE(older_system ? "without SetDefaultDllDirectories" : "with SetDefaultDllDirectories");
        const std::vector<StopAt> stops = older_system ? without_default_dll_directories() : std::vector<StopAt>{};
        ChildProcess tool;
        ASSERT_TRUE(tool.start_debugged(installation.settings_tool_command(), installation.desktop(), stops))
            << tool.failure();
        const HWND shown = wait_for_first_window(tool.id(), dialog_class);
        ASSERT_NE(shown, nullptr);
        ASSERT_EQ(window_text(shown), "") << "the dialog opened with the current directory's runtime";
        EXPECT_EQ(message_text(shown), "You haven't installed DirectX 9.0c");
        press_button(shown, IDOK);
        ASSERT_TRUE(tool.wait_for_all()) << tool.failure();
        EXPECT_EQ(tool.exit_code(), 0u);
    }
}
