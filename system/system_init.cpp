#include "system/system.h"

#include "base/emu.h"
#include "base/runtime.h"
#include "display/display.h"
#include "gui/gui.h"
#include "gui/guiIngameMenu.h"
#include "gui/guiOptionsMenu.h"
#include "host/audio.h"
#include "host/signals.h"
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
#include "storage/abstractIO.h"
#include "storage/hddIO.h"
#include "storage/mcIO.h"
#include "storage/rovaSaver.h"
#include "storage/savedState.h"
#include "storage/settings.h"
#include "system/music.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

system_host_options system_host;

namespace {

std::atomic<bool> emulating{false};

// A stop signal that came before the power-off service took the signals over.
std::atomic<bool> stop_early{false};

void on_early_stop(int) {
    stop_early = true;
}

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

// Set once a battery or settings file could not be written during the run.
std::atomic<bool> saves_failed{false};

// Where `file` of a save device's folder lies: the console's path ("mc0:/ROVA11/NAME")
// and the host's.
void save_paths(const rovaSaver* saver, const char* file, char* console, size_t console_size, char* host,
                size_t host_size) {
    const char* device = saver && saver->device ? saver->device->name : "";
    const char* folder = saver ? saver->folder : "";
    const char* sep = *file ? "/" : "";
    std::snprintf(console, console_size, "%s%s%s%s", device, folder, sep, file);
    const char* medium = saver && saver == saver_mc ? "mc0" : nullptr;
    char partition[64];
    if (saver && saver == saver_hdd) {
        std::snprintf(partition, sizeof partition, "hdd/%s", SAVER_HDD_PARTITION + 5);
        medium = partition;
    }
    if (medium) std::snprintf(host, host_size, "%s/%s%s%s%s", plat_storage_root(), medium, folder, sep, file);
    else std::snprintf(host, host_size, "%s", console);
}

// What lies in a save's way, for the report.
const char* in_way_text(int what) {
    return what == SAVER_FOLDER ? "it is a folder, not a regular file,"
                                : "it is not a regular file (a named pipe, a device, or a link that leads out of its "
                                  "medium or to nothing),";
}

// Says which file could not be written and why: on stderr always, with the step, the
// exact path and the reason, and what the file's name holds now; and in the error box
// when `with_box` (not while the console switches off, when no box can wait for START,
// nor where the screen tells the player itself).
void report_failed_save(rovaSaver* saver, const char* what, const char* file, bool with_box) {
    saves_failed = true;
    const saver_failure_t& f = saver_failure;
    const char* name = f.file[0] ? f.file : "";
    char console[400], host[4400], why[160];
    save_paths(saver, name, console, sizeof console, host, sizeof host);
    if (f.code < -1) std::snprintf(why, sizeof why, "%s", std::strerror(-f.code));
    else if (std::strcmp(f.step, "write") == 0)
        std::snprintf(why, sizeof why, "the medium took only part of it (is it full?)");
    else std::snprintf(why, sizeof why, "the device refused it");
    // Whether the file's name, or else its ".old" copy (beside something in the way),
    // holds the file before.
    auto regular = [&](const std::string& entry) {
        char path[300];
        return saver && saver->device && saver_file_path(saver, entry.c_str(), path, sizeof path) &&
               saver_what_lies_at(saver->device, path) == SAVER_FILE;
    };
    bool before = regular(file);
    std::string left;
    switch (f.left) {
    case SAVER_LEFT_NEW:
        left = std::string(file) + " holds what was just saved, but its folder could not be synced, so the disk may "
                                   "not keep it";
        break;
    case SAVER_LEFT_OLD:
        left = std::string(file) + ".old holds what was saved before, and the next start puts it back as " + file;
        break;
    case SAVER_LEFT_IN_WAY: left = "nothing is saved over it"; break;
    default:
        if (before) left = std::string(file) + " keeps what was saved before";
        else if (regular(std::string(file) + ".old")) left = std::string(file) + ".old holds what was saved before";
        else left = "nothing was saved before";
        break;
    }
    if (f.in_way)
        std::fprintf(stderr, "rova: %s could not be saved: %s (%s) is in the way: %s and is left as it is; %s\n", what,
                     console, host, in_way_text(f.in_way), left.c_str());
    else
        std::fprintf(stderr, "rova: %s could not be saved: %s %s (%s) failed: %s; %s\n", what, f.step, console, host,
                     why, left.c_str());
    std::fflush(stderr);
    if (!with_box) return;
    // The box names the file the player knows, or what lies in its way.
    char text[640];
    if (f.in_way)
        std::snprintf(text, sizeof text, "%c%s could not be saved:\n%s is in the way\n(not a regular file).",
                      std::toupper(uint8_t(what[0])), what + 1, name);
    else
        std::snprintf(text, sizeof text, "%c%s could not be saved:\n%s: %s", std::toupper(uint8_t(what[0])), what + 1,
                      *file ? file : console, why);
    emu_show_error(text);
}

// What leaving emulation writes: the battery RAM, and the settings when the in-game menu
// changed them (a failed save keeps the mark for the next stop). A program without save
// devices (rova-bench) keeps nothing.
void emulation_saves(bool switching_off) {
    if (!saver_current) return;
    savedState* state = emu_rom ? emu_rom->state : nullptr;
    if (state && state->batteryHeld && state->saveBattery() != STATE_OK) {
        // Said at the start already: what lies at the file's name stays as it is.
        saves_failed = true;
        std::fprintf(stderr, "rova: the battery RAM was not saved: %s %s, and is not written over\n",
                     state->batteryFile,
                     state->batteryHeld == STATE_BATTERY_NOT_A_FILE ? "is not a regular file"
                                                                    : "could not be read nor moved aside");
    } else if (state && state->saveBattery() != STATE_OK) {
        report_failed_save(saver_current, "the battery RAM", state->batteryFile, !switching_off);
    }
    if (settings_dirty) {
        if (settings_save() == 0) settings_set_dirty(0);
        else report_failed_save(saver_settings ? saver_settings : saver_current, "the settings", SETTINGS_FILE,
                                !switching_off);
    }
}

// The power-off reaches the main thread, which writes what emulation has not saved yet.
// A write that failed during the run ends it with its own status.
// It writes the settings too when it comes while the options screen edits them: their
// changes take effect at once and are written when the screen is left, so they are
// written as leaving would.
int last_writes(void*) {
    if (emulating.exchange(false)) {
        emulation_saves(true);
    } else if (gui_options_open() && settings_save() != 0) {
        report_failed_save(saver_settings ? saver_settings : saver_current, "the settings", SETTINGS_FILE, false);
    }
    return saves_failed ? SYSTEM_EXIT_SAVE : 0;
}

// Leaving the options screen could not write the settings.
void report_options_save() {
    report_failed_save(saver_settings ? saver_settings : saver_current, "the settings", SETTINGS_FILE, true);
}

// The in-game menu could not write a saved state; its own message tells the player.
void report_state_save(const char* file) {
    report_failed_save(saver_current, "the saved state", file, false);
}

// A battery file that was there but refused is kept under another name, so that the
// battery save at the end of this game does not write over it, and the player is told.
void keep_refused_battery(savedState* state, int result) {
    char kept[64];
    bool moved = state->keepRefusedBattery(kept, sizeof kept) == 0;
    const char* why = result == STATE_ERR_SIGNATURE ? "it is not a battery file of this system"
                                                    : "it is damaged or cut short";
    char console[400], host[4400], text[512];
    save_paths(saver_current, state->batteryFile, console, sizeof console, host, sizeof host);
    if (moved)
        std::fprintf(stderr,
                     "rova: the battery file %s (%s) could not be read (%s); it is kept as %s, and the game starts "
                     "with blank battery RAM\n",
                     console, host, why, kept);
    else
        std::fprintf(stderr,
                     "rova: the battery file %s (%s) could not be read (%s) nor moved aside; it stays as it is, and "
                     "this game's battery RAM will not be saved\n",
                     console, host, why);
    std::fflush(stderr);
    // Three lines: the error box holds no more beside its "Press START" line.
    const char* state_word = result == STATE_ERR_SIGNATURE ? "is no battery save" : "is damaged";
    if (moved)
        std::snprintf(text, sizeof text,
                      "Battery save %s %s;\n"
                      "it is kept as %s.\n"
                      "The game starts with blank battery RAM.",
                      state->batteryFile, state_word, kept);
    else
        std::snprintf(text, sizeof text,
                      "Battery save %s %s\n"
                      "and cannot be moved aside: this\n"
                      "game's battery RAM will not be saved.",
                      state->batteryFile, state_word);
    emu_show_error(text);
}

// Something that is no regular file lies at the battery file's name: it is left there,
// the game starts with blank battery RAM, and the player is told that nothing will be
// saved over it.
void keep_battery_in_place(savedState* state) {
    char console[400], host[4400], text[512];
    save_paths(saver_current, state->batteryFile, console, sizeof console, host, sizeof host);
    std::fprintf(stderr,
                 "rova: the battery file %s (%s) is not a regular file (a folder, a named pipe, a device, or a link "
                 "that leads out of its medium or to nothing); it is left as it is and not written over, so the game "
                 "starts with blank battery RAM and this game's battery RAM will not be saved\n",
                 console, host);
    std::fflush(stderr);
    std::snprintf(text, sizeof text,
                  "Battery save %s is not a file;\n"
                  "it is left as it is, and this\n"
                  "game's battery RAM will not be saved.",
                  state->batteryFile);
    emu_show_error(text);
}

// A first run makes the console: an empty memory card and a pen drive with the demo; a
// first run cut short is finished. False when it cannot be (a full disk): what was made
// stays for the next start to finish.
bool make_console() {
    int made = plat_storage_prepare(rova_demo_cart, rova_demo_cart_size, ROVA_DEMO_CART_NAME);
    if (made == 1) std::printf("rova: made a new console in %s\n", plat_storage_root());
    if (made == 2)
        std::printf("rova: finished making the console in %s, which a first run had left unfinished\n",
                    plat_storage_root());
    if (made < 0)
        std::fprintf(stderr, "rova: the console in %s could not be made: %s; the next start finishes it\n",
                     plat_storage_root(), std::strerror(-made));
    return made >= 0;
}

abstractIO* mount_save_partition(const char* partition) {
    hddIO* device = new (std::nothrow) hddIO(partition);
    if (!device) gui_fatal_error("Failed to allocate memory!");
    return device;
}

}  // namespace

void system_catch_stop_signals() {
    host_on_stop_signals(on_early_stop);
}

bool system_console_named(const char* program) {
    int rc = plat_storage_set_root(system_host.root);
    if (rc == 0) return true;
    const char* asked = system_host.root && *system_host.root ? system_host.root : std::getenv("ROVA_ROOT");
    if (rc == -ENAMETOOLONG && asked && *asked)
        std::fprintf(stderr,
                     "%s: the console folder's name is %zu bytes long, longer than a path may be (%d bytes at most): "
                     "%.48s...\n",
                     program, std::strlen(asked), PATH_MAX - 1, asked);
    else
        std::fprintf(stderr, "%s: no console folder can be named: HOME is not set; name one with --root DIR or "
                             "ROVA_ROOT\n", program);
    return false;
}

int system_claim_console() {
    if (!system_console_named("rova")) return SYSTEM_CONSOLE_UNUSABLE;
    // A folder that cannot be made or written would leave every medium missing.
    if (int rc = plat_storage_check_root(); rc != 0) {
        std::fprintf(stderr, "rova: the console folder %s cannot be used: %s\n", plat_storage_root(),
                     std::strerror(-rc));
        return SYSTEM_CONSOLE_UNUSABLE;
    }
    // A folder of other things (a home folder, "/") would never hold a console; nothing is
    // written into it. Nor is a folder whose mark is no file: taken for a console, its
    // media would never be made and every save would fail.
    char stray[256], kind[64];
    if (int rc = plat_storage_check_console(stray, sizeof stray, kind, sizeof kind); rc == PLAT_ERR_NOT_REGULAR) {
        std::fprintf(stderr,
                     "rova: %s is not a console folder: %s/%s, which marks a console, is %s, not a regular file; "
                     "name a new or empty folder, or one that rova made\n",
                     plat_storage_root(), plat_storage_root(), stray, kind);
        return SYSTEM_CONSOLE_UNUSABLE;
    } else if (rc != 0) {
        std::fprintf(stderr,
                     "rova: %s is not a console folder: it holds other things (such as %s, %s) but none of a "
                     "console's media (mc0/, mc1/, usb/, hdd/, cdfs/); name a new or empty folder, or one that rova "
                     "made\n",
                     plat_storage_root(), stray, kind);
        return SYSTEM_CONSOLE_UNUSABLE;
    }
    int holder = 0;
    int rc = plat_storage_lock(&holder);
    if (rc == -EBUSY) {
        char who[80] = "another rova, whose process cannot be told";
        if (holder > 0) std::snprintf(who, sizeof who, "another rova (process %d)", holder);
        std::fprintf(stderr,
                     "rova: the console folder %s is in use by %s; one console folder serves one rova at a time, "
                     "so that neither writes over the other's saves\n",
                     plat_storage_root(), who);
        return SYSTEM_CONSOLE_IN_USE;
    }
    if (rc == PLAT_ERR_NOT_REGULAR) {
        char lock[4400];
        std::snprintf(lock, sizeof lock, "%s/%s", plat_storage_root(), PLAT_STORAGE_LOCK_FILE);
        plat_storage_describe(lock, kind, sizeof kind);
        std::fprintf(stderr,
                     "rova: the console folder %s cannot be used: its lock file %s is %s, not a regular file; it is "
                     "left as it is\n",
                     plat_storage_root(), lock, kind);
        return SYSTEM_CONSOLE_UNUSABLE;
    }
    if (rc < 0) {
        std::fprintf(stderr, "rova: the console folder %s cannot be used: %s\n", plat_storage_root(),
                     std::strerror(-rc));
        return SYSTEM_CONSOLE_UNUSABLE;
    }
    // A console that is not whole is not started: its start-up would write into it.
    return make_console() ? SYSTEM_CONSOLE_OURS : SYSTEM_CONSOLE_UNUSABLE;
}

int system_init_host() {
    switch_on();
    set_region_defaults();
    if (open_display() != 0) return 1;
    return start_pads();
}

int system_init() {
    switch_on();
    make_console();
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
    gui_set_settings_failure_hook(report_options_save);
    gui_set_state_failure_hook(report_state_save);
    // A stop signal that came during start-up switches the console off now.
    if (stop_early.exchange(false)) poweroff_request();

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
    savedState* state = emu_rom ? emu_rom->state : nullptr;
    if (state && saver_current) state->recoverStateFile();
    int loaded = state ? state->loadBattery() : STATE_OK;
    // From here a power-off writes the battery RAM, also while the box below waits.
    emulating = true;
    if (state && loaded != STATE_OK && state->batteryRefused) keep_refused_battery(state, loaded);
    else if (state && loaded != STATE_OK && state->batteryHeld == STATE_BATTERY_NOT_A_FILE)
        keep_battery_in_place(state);
    system_set_run_mode(RUN_MODE_EMULATING);
}

void emu_stop() {
    system_set_run_mode(RUN_MODE_MENUS);
    if (system_config.settings.sound) pcm_setvolume(0);
    // Also when Sound was switched off during the emulation: the stream it started ends.
    pcm_quit();
    if (system_config.settings.sound) music_play_next();
    // The last emulated picture fades out while the next song plays, with no frame left
    // half-queued. A runner without menus (rova-bench) has none to fade into.
    if (display_gs) display_gs->resetBuffers();
    if (gui_main_menu) gui_fade_out_emulation();
    if (emulating.exchange(false)) emulation_saves(false);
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
