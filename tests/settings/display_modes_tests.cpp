// The dialog's two lists, filled from a Direct3D that reports the modes and
// check results of each case into the real dialog's combo boxes.
#include "fake_direct3d.h"
#include "resources/resource.h"
#include "settings_dialog.h"
#include "video_settings.h"
#include "window_driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
using Mode = FakeDirect3D::Mode;

// The modes of the common example: three offered resolutions around the two listed ones.
const std::vector<Mode> six_modes = {
    {640, 480, 60, D3DFMT_X8R8G8B8},   {800, 600, 60, D3DFMT_X8R8G8B8},
    {800, 600, 75, D3DFMT_X8R8G8B8},   {1024, 768, 60, D3DFMT_X8R8G8B8},
    {1024, 768, 75, D3DFMT_X8R8G8B8},  {1280, 1024, 60, D3DFMT_X8R8G8B8},
};

constexpr LRESULT no_selection = CB_ERR;

// A list control that answers CB_ERR to one call of a message, as a list
// whose entry's value cannot be set or read does; every other message goes
// to the list itself.
class ListRefusal {
public:
    ListRefusal(HWND list, UINT message, int number) : list_(list), message_(message), number_(number)
    {
        SetPropA(list, property, this);
        list_procedure_ = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ListRefusal::procedure)));
    }
    ~ListRefusal()
    {
        SetWindowLongPtrA(list_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(list_procedure_));
        RemovePropA(list_, property);
    }
    ListRefusal(const ListRefusal&) = delete;
    ListRefusal& operator=(const ListRefusal&) = delete;

private:
    static constexpr char property[] = "ListRefusal";

    static LRESULT CALLBACK procedure(HWND list, UINT message, WPARAM wparam, LPARAM lparam)
    {
        auto* refusal = static_cast<ListRefusal*>(GetPropA(list, property));
        if (message == refusal->message_ && ++refusal->calls_ == refusal->number_)
            return CB_ERR;
        return CallWindowProcA(refusal->list_procedure_, list, message, wparam, lparam);
    }

    HWND list_;
    UINT message_;
    int number_;
    int calls_ = 0;
    WNDPROC list_procedure_ = nullptr;
};

class DisplayLists : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_SETTINGS), nullptr,
                                    leave_to_the_system, 0);
        ASSERT_NE(window, nullptr);
        dialog.window = window;
        dialog.direct3d = &direct3d;
        dialog.device_type = D3DDEVTYPE_HAL;
        video_settings = {};
    }
    void TearDown() override { DestroyWindow(window); }

    void fill()
    {
        dialog.fill_display_modes(modes());
        dialog.fill_performance_list(performance());
    }
    HWND modes() const { return GetDlgItem(window, IDC_DISPLAY_MODES); }
    HWND performance() const { return GetDlgItem(window, IDC_HARDWARE_PERFORMANCE); }

    static std::vector<std::string> texts(HWND list)
    {
        std::vector<std::string> result;
        for (LRESULT i = 0; i < SendMessageA(list, CB_GETCOUNT, 0, 0); ++i) {
            char text[128] = {};
            SendMessageA(list, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            result.push_back(text);
        }
        return result;
    }
    static std::vector<LRESULT> values(HWND list)
    {
        std::vector<LRESULT> result;
        for (LRESULT i = 0; i < SendMessageA(list, CB_GETCOUNT, 0, 0); ++i)
            result.push_back(SendMessageA(list, CB_GETITEMDATA, static_cast<WPARAM>(i), 0));
        return result;
    }
    static LRESULT selected(HWND list) { return SendMessageA(list, CB_GETCURSEL, 0, 0); }
    static void choose(HWND list, LRESULT position)
    {
        SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(position), 0);
    }

    FakeDirect3D direct3d;
    SettingsDialog dialog;
    HWND window = nullptr;
};
}

TEST_F(DisplayLists, OfferOnlyTheTwoResolutionsWithTheirPlaceInTheEnumeration)
{
    direct3d.modes[D3DFMT_X8R8G8B8] = six_modes;
    fill();

    EXPECT_EQ(texts(modes()), (std::vector<std::string>{
                                  "800 x 600 (32bits) - 60Hz", "800 x 600 (32bits) - 75Hz",
                                  "1024 x 768 (32bits) - 60Hz", "1024 x 768 (32bits) - 75Hz"}));
    EXPECT_EQ(values(modes()), (std::vector<LRESULT>{1, 2, 3, 4}));
    // Device checks only for the offered resolutions, and only full-screen ones.
    EXPECT_EQ(direct3d.device_type_checks, 4);
    EXPECT_FALSE(direct3d.windowed_check_asked);
    EXPECT_EQ(texts(performance()), (std::vector<std::string>{"Enable", "Disable"}));
    EXPECT_EQ(values(performance()), (std::vector<LRESULT>{1, 0}));
    EXPECT_EQ(selected(performance()), 0);

    dialog.select_defaults();
    EXPECT_EQ(selected(modes()), 3);
    EXPECT_EQ(selected(performance()), 0);
}

TEST_F(DisplayLists, EncodeTheFormatAndModeIndexAndDecodeThemBack)
{
    direct3d.modes[D3DFMT_A2R10G10B10] = {{640, 480, 60, D3DFMT_A2R10G10B10},
                                          {800, 600, 0, D3DFMT_A2R10G10B10, false},
                                          {1280, 1024, 60, D3DFMT_A2R10G10B10},
                                          {1024, 768, 85, D3DFMT_A2R10G10B10}};
    direct3d.modes[D3DFMT_A8R8G8B8] = {{800, 600, 0, D3DFMT_A8R8G8B8}};
    fill();

    // The mode that cannot be enumerated is left out; a rate of 0 shows no rate.
    EXPECT_EQ(texts(modes()), (std::vector<std::string>{"800 x 600 (32bits)", "1024 x 768 (32bits) - 85Hz"}));
    EXPECT_EQ(values(modes()), (std::vector<LRESULT>{1 * 65536 + 0, 2 * 65536 + 3}));

    choose(modes(), 1);
    D3DDISPLAYMODE mode{};
    ASSERT_TRUE(dialog.selected_display_mode(modes(), mode));
    EXPECT_EQ(mode.Width, 1024u);
    EXPECT_EQ(mode.Height, 768u);
    EXPECT_EQ(mode.RefreshRate, 85u);
}

TEST_F(DisplayLists, ListOnlyFormatsThatCarryAFullScreenDeviceWithDepthAndStencil)
{
    const struct {
        const char* title;
        std::set<D3DFORMAT> without_back_buffer;
        std::set<D3DFORMAT> without_depth_match;
        std::set<D3DFORMAT> missing_depth_formats;
        D3DFORMAT reported_format;
        bool listed;
    } cases[] = {
        {"every check passes", {}, {}, {}, D3DFMT_X8R8G8B8, true},
        {"no back buffer", {D3DFMT_X8R8G8B8}, {}, {}, D3DFMT_X8R8G8B8, false},
        {"back buffers without a matching depth buffer", {}, {D3DFMT_X8R8G8B8}, {}, D3DFMT_X8R8G8B8, false},
        {"only the second depth format", {}, {}, {D3DFMT_D24S8}, D3DFMT_X8R8G8B8, true},
        {"neither depth format", {}, {}, {D3DFMT_D24S8, D3DFMT_D24X4S4}, D3DFMT_X8R8G8B8, false},
        {"the mode's own format is judged", {D3DFMT_X8R8G8B8}, {}, {}, D3DFMT_A8R8G8B8, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        SendMessageA(modes(), CB_RESETCONTENT, 0, 0);
        direct3d.modes[D3DFMT_X8R8G8B8] = {{1024, 768, 60, c.reported_format}};
        direct3d.without_back_buffer = c.without_back_buffer;
        direct3d.without_depth_match = c.without_depth_match;
        direct3d.missing_depth_formats = c.missing_depth_formats;
        dialog.fill_display_modes(modes());
        EXPECT_EQ(SendMessageA(modes(), CB_GETCOUNT, 0, 0), c.listed ? 1 : 0);
    }
}

TEST_F(DisplayLists, SavedChoiceSelectsTheLastMatchingEntries)
{
    direct3d.modes[D3DFMT_X8R8G8B8] = six_modes;
    direct3d.modes[D3DFMT_A2R10G10B10] = {{1024, 768, 60, D3DFMT_A2R10G10B10}};
    const struct {
        VideoSettings saved;
        LRESULT mode;
        LRESULT performance;
    } cases[] = {
        {{800, 600, 32, 75, 0}, 1, 1},
        {{1024, 768, 32, 60, 1}, 4, 0},  // the same mode in the second format wins
        {{1024, 768, 16, 75, 1}, 3, 0},  // the colour depth is not compared
        {{1280, 1024, 32, 60, 0}, no_selection, 1},
        {{800, 600, 32, 60, 7}, 0, 0},   // an option neither 0 nor 1 keeps "Enable"
    };
    for (const auto& c : cases) {
        SendMessageA(modes(), CB_RESETCONTENT, 0, 0);
        SendMessageA(performance(), CB_RESETCONTENT, 0, 0);
        fill();
        ASSERT_EQ(texts(modes()), (std::vector<std::string>{
                                      "800 x 600 (32bits) - 60Hz", "800 x 600 (32bits) - 75Hz",
                                      "1024 x 768 (32bits) - 60Hz", "1024 x 768 (32bits) - 75Hz",
                                      "1024 x 768 (32bits) - 60Hz"}));
        video_settings = c.saved;
        dialog.select_saved_settings();
        EXPECT_EQ(selected(modes()), c.mode) << c.saved.width << " x " << c.saved.height;
        EXPECT_EQ(selected(performance()), c.performance) << int(c.saved.hardware_performance);
    }
}

TEST_F(DisplayLists, DefaultsReturnAfterThePlayerChangedBothLists)
{
    direct3d.modes[D3DFMT_X8R8G8B8] = six_modes;
    fill();
    choose(modes(), 0);
    choose(performance(), 1);
    dialog.select_defaults();
    EXPECT_EQ(selected(modes()), 3);
    EXPECT_EQ(selected(performance()), 0);
}

TEST_F(DisplayLists, DefaultsKeepTheDisplayChoiceWithoutA1024x768Entry)
{
    direct3d.modes[D3DFMT_X8R8G8B8] = {{800, 600, 60, D3DFMT_X8R8G8B8}, {800, 600, 75, D3DFMT_X8R8G8B8}};
    fill();
    dialog.select_defaults();
    EXPECT_EQ(selected(modes()), no_selection);

    choose(modes(), 1);
    choose(performance(), 1);
    dialog.select_defaults();
    EXPECT_EQ(selected(modes()), 1);
    EXPECT_EQ(selected(performance()), 0);
}

TEST_F(DisplayLists, ItemValuesBeyondTheFormatTableGiveNoMode)
{
    direct3d.modes[D3DFMT_X8R8G8B8] = six_modes;
    D3DDISPLAYMODE mode{};
    EXPECT_TRUE(dialog.mode_of_entry(3, mode));
    EXPECT_FALSE(dialog.mode_of_entry(3 * 65536 + 3, mode));
    EXPECT_FALSE(dialog.mode_of_entry(static_cast<LRESULT>(0xFFFF0003), mode));
    EXPECT_FALSE(dialog.mode_of_entry(CB_ERR, mode));
    EXPECT_FALSE(dialog.mode_of_entry(6, mode));
}

TEST_F(DisplayLists, NoSelectedModeWithoutASelectionOrADirect3D)
{
    direct3d.modes[D3DFMT_X8R8G8B8] = six_modes;
    fill();
    D3DDISPLAYMODE mode{};
    EXPECT_FALSE(dialog.selected_display_mode(modes(), mode));

    choose(modes(), 0);
    EXPECT_TRUE(dialog.selected_display_mode(modes(), mode));
    dialog.direct3d = nullptr;
    EXPECT_FALSE(dialog.selected_display_mode(modes(), mode));
}

TEST_F(DisplayLists, AnEntryWhoseValueCannotBeSetIsNotListed)
{
    direct3d.modes[D3DFMT_X8R8G8B8] = six_modes;
    const struct {
        const char* title;
        int refused;
        std::vector<std::string> texts;
        std::vector<LRESULT> values;
    } cases[] = {
        {"the first entry", 1,
         {"800 x 600 (32bits) - 75Hz", "1024 x 768 (32bits) - 60Hz", "1024 x 768 (32bits) - 75Hz"}, {2, 3, 4}},
        {"the last entry", 4,
         {"800 x 600 (32bits) - 60Hz", "800 x 600 (32bits) - 75Hz", "1024 x 768 (32bits) - 60Hz"}, {1, 2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        SendMessageA(modes(), CB_RESETCONTENT, 0, 0);
        const ListRefusal refusal(modes(), CB_SETITEMDATA, c.refused);
        dialog.fill_display_modes(modes());
        EXPECT_EQ(texts(modes()), c.texts);
        EXPECT_EQ(values(modes()), c.values);
    }
}

TEST_F(DisplayLists, WithoutItsValueEnableIsNotListedAndDisableNeverTakesItsPlace)
{
    {
        const ListRefusal refusal(performance(), CB_SETITEMDATA, 1);
        dialog.fill_performance_list(performance());
    }
    EXPECT_EQ(texts(performance()), std::vector<std::string>{"Disable"});
    EXPECT_EQ(values(performance()), std::vector<LRESULT>{0});
    EXPECT_EQ(selected(performance()), no_selection);
    dialog.select_defaults();
    EXPECT_EQ(selected(performance()), no_selection);
}

TEST_F(DisplayLists, AValueThatCannotBeReadMatchesNoSavedChoice)
{
    direct3d.modes[D3DFMT_X8R8G8B8] = six_modes;
    fill();
    video_settings = {1024, 768, 32, 75, 1};
    {
        // Each list is read from its last entry: the first read is of the
        // 1024 x 768 75 Hz entry, and of "Disable".
        const ListRefusal modes_refusal(modes(), CB_GETITEMDATA, 1);
        const ListRefusal performance_refusal(performance(), CB_GETITEMDATA, 1);
        dialog.select_saved_settings();
    }
    EXPECT_EQ(selected(modes()), no_selection);
    EXPECT_EQ(selected(performance()), 0);
}
