// The display-mode and hardware-performance lists of the settings dialog.
// An entry of the display-mode list keeps only where its mode is in
// Direct3D's enumeration; the mode itself is asked of Direct3D each time.
#include "bounded_format.h"
#include "direct3d_report.h"
#include "direct3d_runtime.h"
#include "resources/resource.h"
#include "settings_dialog.h"
#include "ui_texts.h"
#include "video_settings.h"

#include <cstdint>
#include <iterator>

namespace {
constexpr UINT default_adapter = D3DADAPTER_DEFAULT;
constexpr UINT direct3d_sdk_version = 31;

// The display formats whose modes are listed; an entry keeps the index.
constexpr D3DFORMAT mode_formats[] = {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_A2R10G10B10};
constexpr D3DFORMAT back_buffer_candidates[] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R8G8B8,
                                                D3DFMT_R5G6B5,   D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5,
                                                D3DFMT_A4R4G4B4};
constexpr D3DFORMAT depth_candidates[] = {D3DFMT_D24S8, D3DFMT_D24X4S4};

constexpr LRESULT enable_value = 1;
constexpr LRESULT disable_value = 0;

// Item value of a display-mode entry: format index in the high half, mode
// index in the low half. Decoded, each half is signed, so a value that is no
// entry's (CB_ERR) gives a negative index.
LRESULT encode_entry(std::size_t format_index, UINT mode_index)
{
    return static_cast<LRESULT>(format_index * 65536 + mode_index);
}

void decode_entry(LRESULT item_value, std::int16_t& format_index, std::int16_t& mode_index)
{
    format_index = static_cast<std::int16_t>((item_value >> 16) & 0xFFFF);
    mode_index = static_cast<std::int16_t>(item_value & 0xFFFF);
}

LRESULT item_value(HWND list, LRESULT position)
{
    return SendMessageA(list, CB_GETITEMDATA, static_cast<WPARAM>(position), 0);
}

// An entry whose value could not be set would stand for format 0, mode 0
// (or for "Disable"), not for what it shows: it is taken out again.
void add_entry(HWND list, const char* text, LRESULT value)
{
    const LRESULT position = SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    if (position >= 0 && SendMessageA(list, CB_SETITEMDATA, static_cast<WPARAM>(position), value) == CB_ERR)
        SendMessageA(list, CB_DELETESTRING, static_cast<WPARAM>(position), 0);
}

// Selects the entry nearest the end whose item value matches; false when
// none does. A value that cannot be read matches nothing.
template <typename Matches>
bool select_last(HWND list, Matches matches)
{
    for (LRESULT position = SendMessageA(list, CB_GETCOUNT, 0, 0) - 1; position >= 0; --position) {
        const LRESULT value = item_value(list, position);
        if (value != CB_ERR && matches(value)) {
            SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(position), 0);
            return true;
        }
    }
    return false;
}
}

bool SettingsDialog::init_display_lists()
{
    // Read whatever Direct3D answers: with nothing to choose from, the stored
    // choice is what "Launch Game" keeps.
    settings_loaded = video_settings.load();
    if (!fill_lists()) {
        report_missing_direct3d(window);
        return false;
    }
    if (settings_loaded)
        select_saved_settings();
    else
        select_defaults();
    return true;
}

bool SettingsDialog::fill_lists()
{
    const Direct3DCreate9Function create = find_direct3d_create();
    // A runtime that yields no object is as good as none.
    direct3d = create != nullptr ? create(direct3d_sdk_version) : nullptr;
    if (direct3d == nullptr)
        return false;
    device_type = D3DDEVTYPE_HAL;
    fill_display_modes(GetDlgItem(window, IDC_DISPLAY_MODES));
    fill_performance_list(GetDlgItem(window, IDC_HARDWARE_PERFORMANCE));
    return true;
}

void SettingsDialog::fill_display_modes(HWND list)
{
    for (std::size_t format_index = 0; format_index < std::size(mode_formats); ++format_index) {
        const D3DFORMAT format = mode_formats[format_index];
        const UINT count = direct3d->GetAdapterModeCount(default_adapter, format);
        for (UINT mode_index = 0; mode_index < count; ++mode_index) {
            D3DDISPLAYMODE mode;
            if (direct3d->EnumAdapterModes(default_adapter, format, mode_index, &mode) != D3D_OK)
                continue;
            // The cheap test first: the device checks run only for offered resolutions.
            if (!is_listed_resolution(mode.Width, mode.Height)
                || !mode_format_usable(default_adapter, mode.Format, FALSE))
                continue;
            char text[64];
            if (mode.RefreshRate != 0)
                format_text(text, sizeof text, "%u x %u %s - %uHz", mode.Width, mode.Height,
                            ui_texts.bits32_text(), mode.RefreshRate);
            else
                format_text(text, sizeof text, "%u x %u %s", mode.Width, mode.Height,
                            ui_texts.bits32_text());
            add_entry(list, text, encode_entry(format_index, mode_index));
        }
    }
}

void SettingsDialog::fill_performance_list(HWND list)
{
    add_entry(list, ui_texts.enable_text(), enable_value);
    SendMessageA(list, CB_SETCURSEL, 0, 0);
    add_entry(list, ui_texts.disable_text(), disable_value);
}

bool SettingsDialog::is_listed_resolution(UINT width, UINT height) const
{
    return (width == default_mode_width && height == default_mode_height)
           || (width == 800 && height == 600);
}

bool SettingsDialog::mode_format_usable(UINT adapter, D3DFORMAT display_format, BOOL windowed) const
{
    return find_back_buffer_format(adapter, display_format, windowed) != D3DFMT_UNKNOWN;
}

D3DFORMAT SettingsDialog::find_back_buffer_format(UINT adapter, D3DFORMAT display_format,
                                                  BOOL windowed) const
{
    for (const D3DFORMAT candidate : back_buffer_candidates) {
        if (direct3d->CheckDeviceFormat(adapter, device_type, display_format, D3DUSAGE_RENDERTARGET,
                                        D3DRTYPE_SURFACE, candidate) == D3D_OK
            && direct3d->CheckDeviceType(adapter, device_type, display_format, candidate, windowed)
                   == D3D_OK
            && find_depth_format(adapter, display_format, candidate) != D3DFMT_UNKNOWN)
            return candidate;
    }
    return D3DFMT_UNKNOWN;
}

D3DFORMAT SettingsDialog::find_depth_format(UINT adapter, D3DFORMAT display_format,
                                            D3DFORMAT render_target) const
{
    for (const D3DFORMAT candidate : depth_candidates) {
        if (direct3d->CheckDeviceFormat(adapter, device_type, display_format, D3DUSAGE_DEPTHSTENCIL,
                                        D3DRTYPE_SURFACE, candidate) == D3D_OK
            && direct3d->CheckDepthStencilMatch(adapter, device_type, display_format, render_target,
                                                candidate) == D3D_OK)
            return candidate;
    }
    return D3DFMT_UNKNOWN;
}

bool SettingsDialog::mode_of_entry(LRESULT item_value, D3DDISPLAYMODE& mode) const
{
    std::int16_t format_index = 0;
    std::int16_t mode_index = 0;
    decode_entry(item_value, format_index, mode_index);
    if (direct3d == nullptr || format_index < 0
        || format_index >= static_cast<std::int16_t>(std::size(mode_formats)))
        return false;
    return direct3d->EnumAdapterModes(default_adapter, mode_formats[format_index],
                                      static_cast<UINT>(mode_index), &mode) == D3D_OK;
}

void SettingsDialog::select_saved_settings()
{
    select_last(GetDlgItem(window, IDC_DISPLAY_MODES), [this](LRESULT value) {
        D3DDISPLAYMODE mode;
        return mode_of_entry(value, mode) && mode.Width == video_settings.width
               && mode.Height == video_settings.height
               && mode.RefreshRate == video_settings.refresh_rate;
    });
    // A stored option other than 0 or 1 matches nothing and "Enable" stays.
    select_last(GetDlgItem(window, IDC_HARDWARE_PERFORMANCE), [](LRESULT value) {
        return (value != 0 ? 1 : 0) == video_settings.hardware_performance;
    });
}

void SettingsDialog::select_defaults()
{
    select_last(GetDlgItem(window, IDC_DISPLAY_MODES), [this](LRESULT value) {
        D3DDISPLAYMODE mode;
        return mode_of_entry(value, mode) && mode.Width == default_mode_width
               && mode.Height == default_mode_height;
    });
    // "Enable" by its value: where it could not be listed, "Disable" is not
    // chosen in its place.
    select_last(GetDlgItem(window, IDC_HARDWARE_PERFORMANCE), [](LRESULT value) { return value == enable_value; });
}

bool SettingsDialog::selected_display_mode(HWND list, D3DDISPLAYMODE& mode) const
{
    const LRESULT position = SendMessageA(list, CB_GETCURSEL, 0, 0);
    return position != CB_ERR && mode_of_entry(item_value(list, position), mode);
}
