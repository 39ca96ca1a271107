#pragma once
// Run-time values shared by the driver, the display, sound, input and the menus.
#include <atomic>
#include <cstdint>

#include "core/settings.h"

struct system_config_t {
    int32_t hdd_present;     // the hard disk answers
    int32_t hdd_usable;      // the hard disk is formatted
    int32_t emu_video_mode;  // 2 NTSC, 3 PAL while emulating
    int32_t menu_video_mode; // 2 NTSC, 3 PAL in the menus
    int32_t fps;             // 60 or 50, the display's rate
    int32_t multitap;        // a multitap sits on pad port 0
    settings_record settings;
};

extern system_config_t system_config;

// Run modes of system_run_mode.
constexpr int32_t RUN_MODE_MENUS = 1;
constexpr int32_t RUN_MODE_EMULATING = 2;
constexpr int32_t RUN_MODE_INGAME_MENU = 3;

// Shared with the vertical-blank handler and the power-off callback.
extern std::atomic<int32_t> emu_running;
extern std::atomic<int32_t> system_run_mode;
extern int32_t settings_dirty;
