/*
 * Keeps the run-time configuration, run mode, running flag and settings-dirty flag in private
 * storage and hands them out only as const references, so readers always see the live value while
 * every write must go through one of the setters below.
 */
#include "base/runtime.h"

#include "base/emu.h"

int32_t emu_region;

namespace {

// Field order of system_config_t: no hard disk, NTSC (2) for both video modes, 60 frames per
// second, no multitap, and the default settings.
system_config_t config = {0, 0, 2, 2, 60, 0, SETTINGS_DEFAULTS};
std::atomic<int32_t> running{0};
std::atomic<int32_t> run_mode{RUN_MODE_MENUS};
int32_t dirty = 0;

}  // namespace

const system_config_t& system_config = config;
const std::atomic<int32_t>& emu_running = running;
const std::atomic<int32_t>& system_run_mode = run_mode;
const int32_t& settings_dirty = dirty;

void system_set_settings(const settings_record& s) { config.settings = s; }
void system_set_emu_video_mode(int32_t mode) { config.emu_video_mode = mode; }
void system_set_menu_video_mode(int32_t mode) { config.menu_video_mode = mode; }
void system_set_fps(int32_t fps) { config.fps = fps; }
void system_set_multitap(int32_t present) { config.multitap = present; }

void system_set_hdd(int32_t present, int32_t usable) {
    config.hdd_present = present;
    config.hdd_usable = usable;
}

// Overwrites every field, the settings included, in one assignment.
void system_set_config(const system_config_t& c) { config = c; }

void system_set_run_mode(int32_t mode) { run_mode = mode; }
void emu_set_running(int32_t on) { running = on; }
void settings_set_dirty(int32_t on) { dirty = on; }
