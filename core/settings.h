#pragma once
// The player's settings, stored as the 16-byte "settings.cfg".
#include <cstdint>

struct settings_record {
    uint16_t version;        // 2000 written, at least 2000 accepted
    uint8_t  region;         // 0 Japan, 2 USA, 3 Europe
    uint8_t  default_region; // preferred under region auto
    uint8_t  region_auto;    // 1: the cartridge header picks the region
    uint8_t  renderer;       // 0 line renderer, 1 cell renderer
    uint8_t  video_filter;   // 1: bilinear filtering of the picture
    uint8_t  sound;          // 1: emulated sound on
    uint8_t  multimode_tv;   // 1: the TV mode follows the cartridge's region
    uint8_t  frame_counter;  // 1: frames-per-second counter on the picture
    uint8_t  save_device;    // 0 memory card, 1 hard disk
    uint8_t  pal_x, pal_y;   // display position in PAL mode
    uint8_t  ntsc_x, ntsc_y; // display position in NTSC mode
    uint8_t  spare;
};

constexpr int SETTINGS_BYTES = 16;
constexpr uint16_t SETTINGS_VERSION = 2000;

constexpr settings_record SETTINGS_DEFAULTS = {SETTINGS_VERSION, 3, 3, 1, 0, 0, 1, 0, 0, 0,
                                               85, 50, 85, 26, 0};
