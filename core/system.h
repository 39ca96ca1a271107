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

// How the host starts the console: chosen by the program's options before
// system_init runs.
struct system_host_options {
    const char* root = nullptr;   // console folder; null: $ROVA_ROOT or the default
    char region = 'U';            // the console's boot-ROM region: 'E' European
    int headless = 0;             // no window even when a display exists
    int multitap = 0;             // a multitap sits on pad port 0
    const char* script = nullptr; // input script for headless runs
};

extern system_host_options system_host;

// Brings up the console's services: the console folder and its ROM region, the display,
// the pads and the multitap, the input script, and the settings' region defaults.
// Returns 0, or non-zero after a message on stderr when the program cannot go on.
int system_init();
// Enters emulation: the PCM stream started when Sound is on, drawing on, the running flag
// set, run mode 2, a fresh error box.
void emu_start();
// Leaves emulation: run mode 1, the PCM stream stopped.
void emu_stop();
// Runs one emulated frame as the main loop does: the pads' frame number, frame skip,
// the pads, then the frame walk. `frame` counts from 1.
void system_run_emulated_frame(uint32_t frame);
