#pragma once

#include "install_info.h"

#include <windows.h>

#include <d3d9.h>

// The mode chosen by "Default" and written when the player chose none.
constexpr UINT default_mode_width = 1024;
constexpr UINT default_mode_height = 768;

// Where a window W x H goes when centred on `centre` and kept inside `work_area`.
POINT centered_position(const RECT& window, const RECT& centre, const RECT& work_area);

// The tool's one window: the player picks a full-screen mode and the
// hardware-performance option, then launches the game or leaves.
struct SettingsDialog {
    HWND window = nullptr;
    // Set up with the lists and held until the process ends.
    IDirect3D9* direct3d = nullptr;
    D3DDEVTYPE device_type{};
    // Whether VIDEO.DAT was read when the lists were filled.
    bool settings_loaded = false;
    // What the registry told the tool as it started, which found the game
    // installed: "Launch Game" falls back on its directory.
    InstallInfo installation_at_start{};

    // Shows the dialog modally and returns how it ended.
    INT_PTR run(HWND owner);

    void center_dialog();
    void launch_game(int control_id);

    // The display-mode and hardware-performance lists.
    bool init_display_lists();
    // Creates the Direct3D object and fills both lists from it, selecting
    // nothing; false when the runtime yields no object.
    bool fill_lists();
    void fill_display_modes(HWND list);
    void fill_performance_list(HWND list);
    bool is_listed_resolution(UINT width, UINT height) const;
    bool mode_format_usable(UINT adapter, D3DFORMAT display_format, BOOL windowed) const;
    D3DFORMAT find_back_buffer_format(UINT adapter, D3DFORMAT display_format, BOOL windowed) const;
    D3DFORMAT find_depth_format(UINT adapter, D3DFORMAT display_format, D3DFORMAT render_target) const;
    bool mode_of_entry(LRESULT item_value, D3DDISPLAYMODE& mode) const;
    void select_saved_settings();
    void select_defaults();
    // The mode chosen in the display-mode list; false when nothing is chosen.
    bool selected_display_mode(HWND list, D3DDISPLAYMODE& mode) const;

private:
    static INT_PTR CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    bool handle_command(WORD id, WORD notification, LRESULT& result);
    // The option chosen in the list; false when nothing is chosen.
    bool selected_hardware_performance(HWND list, bool& enabled) const;
    // Takes the player's choice from both lists into the record; false,
    // leaving the record as loaded, when a list cannot be had: then nothing
    // the player chose can be told.
    bool take_choice();
};
