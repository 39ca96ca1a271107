/*
 * Defines the shared globals: the config starts at NTSC and 60 fps with the default settings.
 */
#include "core/system.h"

system_config_t system_config = {0, 0, 2, 2, 60, 0, SETTINGS_DEFAULTS};

std::atomic<int32_t> emu_running{0};
std::atomic<int32_t> system_run_mode{RUN_MODE_MENUS};
int32_t settings_dirty = 0;
romImage* emu_rom = nullptr;
