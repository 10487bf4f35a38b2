#pragma once

#include <cstddef>
#include <cstdint>

// The player's display choice as VIDEO.DAT holds it for the game: 17 bytes,
// packed, little-endian, the same in memory as in the file.
#pragma pack(push, 1)
struct VideoSettings {
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t bits_per_pixel;
    std::uint32_t refresh_rate;
    std::uint8_t hardware_performance;

    // Both use the file in the installation directory ("VIDEO.DAT" unless
    // named), or in the current directory when the installation's directory
    // is not recorded. Neither shows anything.
    bool load(const char* file_name = nullptr);
    bool save(const char* file_name = nullptr) const;
};
#pragma pack(pop)

static_assert(sizeof(VideoSettings) == 17);
static_assert(offsetof(VideoSettings, height) == 4);
static_assert(offsetof(VideoSettings, bits_per_pixel) == 8);
static_assert(offsetof(VideoSettings, refresh_rate) == 12);
static_assert(offsetof(VideoSettings, hardware_performance) == 16);

// The tool's one record, all zero until loaded or filled.
extern VideoSettings video_settings;
