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

// "settings.cfg" in the folder of the save device that holds the settings (the one
// chosen at start-up, else the current one). Both read and write the record in
// system_config.

// Writes the 16 bytes (version 2000) under a temporary name and renames it, creating
// the save folder when needed. 0 when all 16 bytes were written, -1 otherwise (an
// earlier file stays as it was).
int settings_save();
// Takes the file only when it is exactly 16 bytes with a version of at least 2000;
// every byte of an accepted file replaces the record. 0, or -1 with the record
// unchanged.
int settings_load();

// The record's stored form, field by field.
void settings_encode(const settings_record& s, uint8_t out[SETTINGS_BYTES]);
settings_record settings_decode(const uint8_t in[SETTINGS_BYTES]);

constexpr const char* SETTINGS_FILE = "settings.cfg";
