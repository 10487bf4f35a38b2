#pragma once

// The tool's fixed texts.
struct UiTexts {
    const char* directx_missing_text() const { return "You haven't installed DirectX 9.0c"; }
    const char* game_missing_text() const { return "You haven't installed Velmora"; }
    const char* enable_text() const { return "Enable"; }
    const char* disable_text() const { return "Disable"; }
    const char* bits32_text() const { return "(32bits)"; }
};

inline constexpr UiTexts ui_texts{};
