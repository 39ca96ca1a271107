#include "system/system.h"

#include "base/emu.h"
#include "base/runtime.h"
#include "display/display.h"
#include "gui/gui.h"
#include "host/audio.h"
#include "host/storage_root.h"
#include "host/video.h"
#include "input/input.h"
#include "machine/event.h"
#include "platform/cdvd.h"
#include "platform/fileio.h"
#include "platform/gsScreen.h"
#include "platform/hdd.h"
#include "platform/mc.h"
#include "platform/modplayer.h"
#include "platform/mtap.h"
#include "platform/pad.h"
#include "platform/pcm.h"
#include "platform/poweroff.h"
#include "platform/script.h"
#include "platform/sif.h"
#include "platform/usb.h"
#include "rom/demo_cart.h"
#include "rom/romImage.h"
#include "storage/hddIO.h"
#include "storage/mcIO.h"
#include "storage/rovaSaver.h"
#include "storage/savedState.h"
#include "storage/settings.h"
#include "system/music.h"

#include <atomic>
#include <cstdio>
#include <new>

system_host_options system_host;

namespace {

std::atomic<bool> emulating{false};

// The console is switched on: its folder, its ROM's region and the kind of television.
int switch_on() {
    if (plat_storage_set_root(system_host.root) < 0)
        std::fprintf(stderr, "rova: no console folder can be named; the storage media are missing\n");
    plat_rom0_set_region(system_host.region);
    if (system_host.headless) video_request_mode(VIDEO_MODE_HEADLESS);
    return 0;
}

int open_display() {
    if (display_init(char(plat_boot_rom_region())) != 0) {
        std::fprintf(stderr, "rova: the display cannot be opened\n");
        return 1;
    }
    return 0;
}

int start_pads() {
    if (system_host.script && script_load(system_host.script) != 0) return 1;
    mtap_connect(system_host.multitap);
    mtapInit();
    padInit(0);
    input_init();
    pad_set_event_pump(video_pump_events);
    return 0;
}

void set_region_defaults() {
    // A European console defaults to Europe (the built-in value), every other one to
    // the USA.
    bool europe = plat_boot_rom_region() == 'E';
    system_edit_settings([&](settings_record& s) {
        s.region = europe ? SETTINGS_DEFAULTS.region : 2;
        s.default_region = europe ? SETTINGS_DEFAULTS.default_region : 2;
    });
}

// What leaving emulation writes: the battery RAM, and the settings when the in-game menu
// changed them (a failed save keeps the mark for the next stop).
void emulation_saves() {
    if (emu_rom && emu_rom->state) emu_rom->state->saveBattery();
    if (settings_dirty && settings_save() == 0) settings_set_dirty(0);
}

// The power-off reaches the main thread, which writes what emulation has not saved yet.
void last_writes(void*) {
    if (!emulating.exchange(false)) return;
    emulation_saves();
}

abstractIO* mount_save_partition(const char* partition) {
    hddIO* device = new (std::nothrow) hddIO(partition);
    if (!device) gui_fatal_error("Failed to allocate memory!");
    return device;
}

}  // namespace

int system_init_host() {
    switch_on();
    set_region_defaults();
    if (open_display() != 0) return 1;
    return start_pads();
}

int system_init() {
    switch_on();
    // A first run makes the console: an empty memory card and a pen drive with the demo.
    if (plat_storage_prepare(rova_demo_cart, rova_demo_cart_size, ROVA_DEMO_CART_NAME) == 1)
        std::printf("rova: made a new console in %s\n", plat_storage_root());
    plat_storage_report_outside_media();

    SifInitRpc(0);
    SifExitRpc();
    iop_reset();
    SifInitRpc(0);

    if (open_display() != 0) return 1;

    sbv_patch_enable_lmb();
    system_load_iop_modules();

    if (start_pads() != 0) return 1;
    mcInit(1);
    CDVD_Init();

    audio_set_music_source(modplayer_render, nullptr);
    music_open();
    music_play_next();

    umass_bind();
    system_load_hdd_modules();

    poweroffInit();
    poweroffSetCallback(system_on_power_off, nullptr);
    poweroff_set_shutdown_hook(last_writes, nullptr);

    set_region_defaults();

    system_set_hdd(hddCheckPresent() >= 0 ? 1 : 0, hddCheckFormatted() >= 0 ? 1 : 0);

    mcIO* card = new (std::nothrow) mcIO(0, 2048);
    if (!card) gui_fatal_error("Failed to allocate memory!");
    saver_start(card, system_config.hdd_usable, mount_save_partition);
    return 0;
}

int system_load_iop_module(const iop_module_image& image, int transfer_size, int arg_length,
                           const char* args) {
    uint32_t address = SifAllocIopHeap(transfer_size);
    sif_dma_transfer transfer{image.data, address, image.size < transfer_size ? image.size : transfer_size, 0};
    unsigned id = SifSetDma(&transfer, 1);
    while (id && SifDmaStat(id) >= 0) {
    }
    int result = SifLoadModuleBuffer(address, arg_length, args);
    SifFreeIopHeap(address);
    return result;
}

void system_load_iop_modules() {
    system_load_iop_module(iop_carried_image(IOP_USBD), IOP_USBD_TRANSFER, 0, nullptr);
    system_load_iop_module(iop_carried_image(IOP_USBMASS), IOP_USBMASS_TRANSFER, 0, nullptr);
    for (const char* rom : {"rom0:XSIO2MAN", "rom0:XMTAPMAN", "rom0:XPADMAN", "rom0:XMCMAN",
                            "rom0:XMCSERV", "rom0:LIBSD"})
        SifLoadModule(rom, 0, nullptr);
    for (iop_carried_module m : {IOP_CDVD, IOP_PCM, IOP_MODPLAYER, IOP_POWEROFF, IOP_FILEMAN,
                                 IOP_FILERPC})
        system_load_iop_module(iop_carried_image(m), IOP_MODULE_TRANSFER, 0, nullptr);
}

void system_load_hdd_modules() {
    system_load_iop_module(iop_carried_image(IOP_DEV9), IOP_MODULE_TRANSFER, 0, nullptr);
    if (system_load_iop_module(iop_carried_image(IOP_ATAD), IOP_MODULE_TRANSFER, 0, nullptr) < 0) return;
    system_load_iop_module(iop_carried_image(IOP_HDD), IOP_MODULE_TRANSFER, HDD_DRIVER_ARGS_BYTES,
                           HDD_DRIVER_ARGS);
    system_load_iop_module(iop_carried_image(IOP_PFS), IOP_MODULE_TRANSFER, PFS_DRIVER_ARGS_BYTES,
                           PFS_DRIVER_ARGS);
}

void system_on_power_off(void*) {
    system_set_run_mode(RUN_MODE_MENUS);
}

void emu_start() {
    if (system_config.settings.sound) {
        music_stop();
        pcm_init(1);
        pcm_setvolume(PCM_VOLUME_MAX);
    }
    display_draw_frame = 1;
    emu_error_rearm();
    emu_set_running(1);
    if (emu_rom && emu_rom->state) emu_rom->state->loadBattery();
    emulating = true;
    system_set_run_mode(RUN_MODE_EMULATING);
}

void emu_stop() {
    system_set_run_mode(RUN_MODE_MENUS);
    if (system_config.settings.sound) pcm_setvolume(0);
    // Also when Sound was switched off during the emulation: the stream it started ends.
    pcm_quit();
    if (system_config.settings.sound) music_play_next();
    // The fade starts from the last emulated picture, with no frame left half-queued.
    if (display_gs) display_gs->resetBuffers();
    if (emulating.exchange(false)) emulation_saves();
    if (display_gs) display_gs->setTextureFilter(false);
    if (system_config.settings.multimode_tv) {
        display_set_menu_mode();
        system_set_emu_video_mode(system_config.menu_video_mode);
    }
    // The menus run at their own mode's rate, which the sound's frame size follows.
    system_set_fps(system_config.menu_video_mode == 3 ? 50 : 60);
}

bool emu_active() {
    return emulating.load();
}

void system_run_emulated_frame(uint32_t frame) {
    pad_set_frame(frame);
    display_update_frame_skip();
    input_update();
    event_run_frame();
}
