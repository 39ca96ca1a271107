#include "core/system.h"

#include <cstdio>

#include "core/emu.h"
#include "core/event.h"
#include "display/display.h"
#include "input/input.h"
#include "platform/fileio.h"
#include "platform/mtap.h"
#include "platform/pad.h"
#include "platform/pcm.h"
#include "platform/script.h"
#include "platform/storage_root.h"
#include "platform/video.h"

system_host_options system_host;

int system_init() {
    if (plat_storage_set_root(system_host.root) < 0)
        std::fprintf(stderr, "rova: no console folder can be named; the storage media are missing\n");
    plat_rom0_set_region(system_host.region);

    // A European console defaults to Europe, every other one to the USA.
    uint8_t home = system_host.region == 'E' ? 3 : 2;
    system_config.settings.region = home;
    system_config.settings.default_region = home;

    if (system_host.headless) video_request_mode(VIDEO_MODE_HEADLESS);
    if (display_init(system_host.region) != 0) {
        std::fprintf(stderr, "rova: the display cannot be opened\n");
        return 1;
    }

    if (system_host.script && script_load(system_host.script) != 0) return 1;
    padInit(0);
    mtap_connect(system_host.multitap);
    mtapInit();
    input_init();
    pad_set_event_pump(video_pump_events);
    return 0;
}

void emu_start() {
    // With Sound off the stream is never started: the frames are rendered all the same
    // and their hand-over does nothing.
    if (system_config.settings.sound) {
        pcm_init(1);
        pcm_setvolume(PCM_VOLUME_MAX);
    }
    display_draw_frame = 1;
    emu_error_rearm();
    emu_running = 1;
    system_run_mode = RUN_MODE_EMULATING;
}

void emu_stop() {
    system_run_mode = RUN_MODE_MENUS;
    if (system_config.settings.sound) pcm_setvolume(0);
    // Also when Sound was switched off during the emulation: the stream it started ends.
    pcm_quit();
}

void system_run_emulated_frame(uint32_t frame) {
    pad_set_frame(frame);
    display_update_frame_skip();
    input_update();
    event_run_frame();
}
