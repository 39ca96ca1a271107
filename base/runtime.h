#pragma once
// The run-time values every layer reads: the settings in force, the console's video
// modes and rate, the media found at start-up, the run mode and the emulation's running
// flag. Each is written only through the setters below, so a change can be traced to
// its caller.
#include <atomic>
#include <cstdint>

// The player's settings, stored as the 16-byte "settings.cfg".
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

struct system_config_t {
    int32_t hdd_present;     // the hard disk answers
    int32_t hdd_usable;      // the hard disk is formatted
    int32_t emu_video_mode;  // 2 NTSC, 3 PAL while emulating
    int32_t menu_video_mode; // 2 NTSC, 3 PAL in the menus
    int32_t fps;             // 60 or 50, the display's rate
    int32_t multitap;        // a multitap sits on pad port 0
    settings_record settings;
};

extern const system_config_t& system_config;

// Run modes of system_run_mode.
constexpr int32_t RUN_MODE_MENUS = 1;
constexpr int32_t RUN_MODE_EMULATING = 2;
constexpr int32_t RUN_MODE_INGAME_MENU = 3;

// Shared with the vertical-blank handler and the power-off callback.
extern const std::atomic<int32_t>& emu_running;
extern const std::atomic<int32_t>& system_run_mode;
// The settings were changed during emulation and wait to be written.
extern const int32_t& settings_dirty;

// The settings in force, replaced whole.
void system_set_settings(const settings_record& s);
// Changes some of the settings in force: `change` edits a copy, which then replaces them.
template <class F>
inline void system_edit_settings(F&& change) {
    settings_record s = system_config.settings;
    change(s);
    system_set_settings(s);
}
// The display's video modes (2 NTSC, 3 PAL) and its rate (60 or 50).
void system_set_emu_video_mode(int32_t mode);
void system_set_menu_video_mode(int32_t mode);
void system_set_fps(int32_t fps);
void system_set_multitap(int32_t present);
void system_set_hdd(int32_t present, int32_t usable);
// Every value of system_config at once: a known state put back.
void system_set_config(const system_config_t& c);
void system_set_run_mode(int32_t mode);
void emu_set_running(int32_t running);
void settings_set_dirty(int32_t dirty);
