// Where the settings dialog opens.
#include "resources/resource.h"
#include "scoped_state.h"
#include "settings_dialog.h"
#include "window_driver.h"

#include <gtest/gtest.h>

#include <future>

namespace {
RECT sized(LONG width, LONG height)
{
    return {0, 0, width, height};
}
}

TEST(CenteredPosition, CentresOnItsCentreAndStaysInsideTheWorkArea)
{
    const RECT screen{0, 0, 1280, 1000};
    const struct {
        const char* title;
        RECT window;
        RECT centre;
        RECT work_area;
        POINT expected;
    } cases[] = {
        {"centred in the work area", sized(400, 300), screen, screen, {440, 350}},
        {"centred over an owner", sized(200, 100), {100, 100, 500, 400}, screen, {200, 200}},
        {"owner near the left edge", sized(400, 300), {-300, 100, 100, 400}, screen, {0, 100}},
        {"owner near the right edge", sized(400, 300), {1100, 100, 1500, 400}, screen, {880, 100}},
        {"owner near the top of a work area below a taskbar", sized(400, 300), {100, 0, 500, 100},
         {0, 40, 1280, 1000}, {100, 40}},
        {"owner near the bottom", sized(400, 300), {100, 900, 500, 1100}, screen, {100, 700}},
        {"wider and taller than the work area", sized(1400, 1100), screen, screen, {0, 0}},
        {"halves truncate towards zero", sized(201, 101), {-301, -301, 100, 100}, {-1000, -1000, 1000, 1000},
         {-200, -150}},
    };
    for (const auto& c : cases) {
        const POINT position = centered_position(c.window, c.centre, c.work_area);
        EXPECT_EQ(position.x, c.expected.x) << c.title;
        EXPECT_EQ(position.y, c.expected.y) << c.title;
    }
}

// The work area is made smaller than the screen, by a taskbar along one edge,
// so centring on the whole screen would show.
TEST(CenterDialog, CentresOverAVisibleOwnerAndOtherwiseInTheWorkArea)
{
    const LONG width = GetSystemMetrics(SM_CXSCREEN);
    const LONG height = GetSystemMetrics(SM_CYSCREEN);
    const struct {
        const char* title;
        RECT work_area;
    } taskbars[] = {
        {"taskbar along the bottom", {0, 0, width, height - 120}},
        {"taskbar along the left edge", {200, 0, width, height}},
    };
    const RECT owner_place{200, 150, 700, 550};
    const struct {
        const char* title;
        bool has_owner;
        int show;
        bool over_owner;
    } cases[] = {
        {"no owner", false, SW_HIDE, false},
        {"visible owner", true, SW_SHOWNOACTIVATE, true},
        {"hidden owner", true, SW_HIDE, false},
        {"minimised owner", true, SW_SHOWMINNOACTIVE, false},
    };
    for (const auto& taskbar : taskbars) {
        SCOPED_TRACE(taskbar.title);
        const ScopedWorkArea reserved(taskbar.work_area);
        RECT answered{};
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &answered, 0);
        ASSERT_TRUE(EqualRect(&answered, &taskbar.work_area)) << "the system keeps its own work area";
        for (const auto& c : cases) {
            SCOPED_TRACE(c.title);
            HWND owner = nullptr;
            if (c.has_owner) {
                owner = CreateWindowExA(0, "STATIC", "owner", WS_OVERLAPPEDWINDOW, owner_place.left,
                                        owner_place.top, owner_place.right - owner_place.left,
                                        owner_place.bottom - owner_place.top, nullptr, nullptr, nullptr,
                                        nullptr);
                ShowWindow(owner, c.show);
            }
            SettingsDialog dialog;
            dialog.window = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_SETTINGS),
                                               owner, leave_to_the_system, 0);
            ASSERT_NE(dialog.window, nullptr);
            dialog.center_dialog();

            RECT placed;
            GetWindowRect(dialog.window, &placed);
            const RECT& centre = c.over_owner ? owner_place : taskbar.work_area;
            EXPECT_EQ(placed.left, (centre.left + centre.right) / 2 - (placed.right - placed.left) / 2);
            EXPECT_EQ(placed.top, (centre.top + centre.bottom) / 2 - (placed.bottom - placed.top) / 2);
            DestroyWindow(dialog.window);
            if (owner != nullptr)
                DestroyWindow(owner);
        }
    }
}

// The dialog run by the tool's own code, here in the test's process: another
// thread looks at it the way the system sees it, then leaves with Cancel.
TEST(SettingsDialogWindow, ShowsItsLargeIconAndEndsWithCancel)
{
    SettingsDialog dialog;
    auto looked_at = std::async(std::launch::async, [] {
        const HWND shown = wait_for_window(GetCurrentProcessId(), "Velmora", dialog_class);
        const bool has_icon = shown != nullptr && SendMessageW(shown, WM_GETICON, ICON_BIG, 0) != 0;
        if (shown != nullptr)
            press_button(shown, IDC_CANCEL);
        return has_icon;
    });
    EXPECT_EQ(dialog.run(nullptr), IDC_CANCEL);
    EXPECT_TRUE(looked_at.get());
    EXPECT_EQ(dialog.window, nullptr) << "the window is forgotten once destroyed";
}
