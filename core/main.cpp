// rova: the system's entry point.
//
//   rova [CARTRIDGE] [--headless] [--frames N] [--shot FRAME:PATH]... [--out DIR]
//        [--region E|U|J] [--renderer line|cell] [--root DIR] [--script FILE]
//        [--multitap] [--max-frames N] [--wav PATH]
//
// It starts the console, then plays the cartridge named, or else the first cartridge on
// the pen drive (the bundled demo when there is none). Leaving emulation switches the
// console off. In a window it plays until the window is closed (or --frames have run);
// headless it plays a bounded run of --frames frames (300 unless given), saves
// screenshots, by default into rova-out/ in the current folder, and then switches the
// console off as the window's closing would. SIGINT and SIGTERM switch it off too.
// --wav records the sound output (48000 Hz, 16-bit stereo); while it records, the sound
// goes to the file instead of the speakers.
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "core/cartridge_host.h"
#include "core/emu.h"
#include "core/options.h"
#include "core/romImage.h"
#include "core/settings.h"
#include "core/system.h"
#include "cpu68k/cpu68k.h"
#include "display/display.h"
#include "platform/audio.h"
#include "gui/gui.h"
#include "platform/cdvd.h"
#include "platform/host_file.h"
#include "platform/poweroff.h"
#include "platform/script.h"
#include "platform/storage_root.h"
#include "platform/usb.h"
#include "platform/video.h"
#include "storage/rovaSaver.h"

namespace {

constexpr int EXIT_USAGE = 2;
constexpr int EXIT_LOAD = 3;
constexpr int EXIT_STOPPED = 4;   // the 68000 halted or an error ended the run
constexpr int EXIT_MAX_FRAMES = 5;
constexpr int EXIT_SHOT = 6;        // a screenshot could not be written
constexpr int EXIT_WAV = 7;

struct shot {
    long frame;
    std::string path;
};

struct options {
    const char* cartridge = nullptr;
    long frames = 0;       // 0: until the window closes (headless: DEFAULT_FRAMES)
    long max_frames = 0;   // 0: no limit
    std::vector<shot> shots;
    const char* out = "rova-out";
    const char* wav = nullptr;
    int renderer = -1;     // -1: the settings' choice
};

constexpr long DEFAULT_FRAMES = 300;

const char USAGE[] =
    "usage: rova [CARTRIDGE] [--headless] [--frames N] [--shot FRAME:PATH]... [--out DIR]\n"
    "            [--region E|U|J] [--renderer line|cell] [--root DIR] [--script FILE]\n"
    "            [--multitap] [--max-frames N] [--wav PATH]\n"
    "Starts the console and plays CARTRIDGE (.bin, .smd or .zip), or else the pen drive's first\n"
    "cartridge. Headless, it runs N frames\n"
    "(300) and saves screenshots into --out (rova-out). --help shows this text.\n";

// A refused command line: what was wrong, and where the options are told.
int refuse(const char* fmt, const char* a = "", const char* b = "", const char* c = "") {
    std::fprintf(stderr, "rova: ");
    std::fprintf(stderr, fmt, a, b, c);
    std::fprintf(stderr, "\nrun 'rova --help' for the options\n");
    return EXIT_USAGE;
}

bool is(const char* a, const char* option) {
    return std::strcmp(a, option) == 0;
}

// 0 when the options are good, -1 after --help, else the exit status.
int parse(int argc, char** argv, options* o) {
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        const char* why = nullptr;
        if (is(a, "--help") || is(a, "-h")) {
            std::fputs(USAGE, stdout);
            return -1;
        }
        if (is(a, "--headless")) {
            system_host.headless = 1;
            continue;
        }
        if (is(a, "--multitap")) {
            system_host.multitap = 1;
            continue;
        }
        if (a[0] != '-' || a[1] == 0) {
            if (o->cartridge) return refuse("a second cartridge %s (one at a time; the first is %s)", a, o->cartridge);
            o->cartridge = a;
            continue;
        }
        bool known = is(a, "--frames") || is(a, "--max-frames") || is(a, "--shot") || is(a, "--out") ||
                     is(a, "--wav") || is(a, "--region") || is(a, "--renderer") || is(a, "--root") ||
                     is(a, "--script");
        if (!known) return refuse("unknown option %s", a);
        if (i + 1 >= argc) return refuse("%s needs a value", a);
        const char* v = argv[++i];
        if (is(a, "--frames")) {
            if (!options_parse_count(v, &o->frames, &why)) return refuse("--frames '%s' %s", v, why);
        } else if (is(a, "--max-frames")) {
            if (!options_parse_count(v, &o->max_frames, &why)) return refuse("--max-frames '%s' %s", v, why);
        } else if (is(a, "--shot")) {
            shot s;
            const char* path = nullptr;
            if (!options_parse_shot(v, &s.frame, &path, &why)) return refuse("--shot '%s' %s", v, why);
            s.path = path;
            o->shots.push_back(s);
        } else if (is(a, "--out")) {
            o->out = v;
        } else if (is(a, "--wav")) {
            o->wav = v;
        } else if (is(a, "--region")) {
            if (!options_parse_region(v, &system_host.region, &why)) return refuse("--region '%s' %s", v, why);
        } else if (is(a, "--renderer")) {
            if (!options_parse_renderer(v, &o->renderer, &why)) return refuse("--renderer '%s' %s", v, why);
        } else if (is(a, "--root")) {
            system_host.root = v;
        } else {
            system_host.script = v;
        }
    }
    return 0;
}

bool save_shot(long frame, const std::string& path) {
    if (int rc = display_save_screenshot(path.c_str()); rc != 0) {
        std::fprintf(stderr, "rova: the screenshot of frame %ld could not be written to %s: %s\n", frame,
                     path.c_str(), std::strerror(-rc));
        return false;
    }
    return true;
}

// The pen drive's first cartridge as a host path; empty when there is none.
std::string first_usb_cartridge() {
    umass_dir_record record;
    std::string found;
    int search = umass_dirfirst("\\*", 0, &record);
    for (int rc = search; rc >= 0 && found.empty(); rc = umass_dirnext(search, 0, &record)) {
        const char* dot = std::strrchr(record.name, '.');
        if (!(record.attributes & UMASS_ATTR_FOLDER) && dot &&
            (strcasecmp(dot, ".bin") == 0 || strcasecmp(dot, ".smd") == 0 || strcasecmp(dot, ".zip") == 0))
            found = std::string(plat_storage_root()) + "/usb/" + record.name;
    }
    if (search >= 0) umass_dirclose(search);
    return found;
}

struct run_report {
    long frames = 0;
    std::vector<std::string> written;
    const char* wav = nullptr;  // the sound file being written
    bool shot_failed = false;   // a screenshot could not be written
};

// The run is over: report it and switch the console off; what emulation has not saved
// is written on the way out.
[[noreturn]] void switch_off(const run_report& report, int status) {
    std::printf("rova: ran %ld frames\n", report.frames);
    for (const std::string& path : report.written) std::printf("rova: screenshot %s\n", path.c_str());
    audio_shutdown();
    if (status == 0 && report.shot_failed) status = EXIT_SHOT;
    if (report.wav) {
        if (audio_wav_close() == 0) {
            std::printf("rova: sound %s\n", report.wav);
        } else {
            std::fprintf(stderr, "rova: writing the sound file %s failed\n", report.wav);
            if (status == 0) status = EXIT_WAV;
        }
    }
    poweroff_request();
    poweroff_finish(status);
}

}  // namespace

int main(int argc, char** argv) {
    options o;
    if (int rc = parse(argc, argv, &o); rc != 0) return rc < 0 ? 0 : rc;
    if (system_init() != 0) return system_host.script ? EXIT_USAGE : EXIT_LOAD;
    // A console folder that cannot be made or written would leave every medium missing,
    // so the run stops there.
    if (int root = plat_storage_check_root(); root != 0) {
        std::fprintf(stderr, "rova: the console folder %s cannot be used: %s\n", plat_storage_root(),
                     std::strerror(-root));
        return EXIT_USAGE;
    }
    emu_init_modules();
    // Without a file the built-in settings stay.
    settings_load();
    saver_select_from_settings();
    if (o.renderer >= 0) system_config.settings.renderer = uint8_t(o.renderer);

    bool headless = video_headless();
    long frames = o.frames;
    if (headless && frames == 0) frames = script_active() && script_quit_frame() ? 0 : DEFAULT_FRAMES;
    // A headless run without screenshots of its own saves a few along the way.
    if (headless && o.shots.empty() && !script_active()) {
        if (int rc = plat_make_folder(o.out); rc != 0) {
            std::fprintf(stderr, "rova: --out %s cannot be used as the screenshot folder: %s\n", o.out,
                         std::strerror(-rc));
            return EXIT_USAGE;
        }
        for (long f : {frames / 3, 2 * frames / 3, frames}) {
            char name[64];
            std::snprintf(name, sizeof name, "/frame-%04ld.png", f);
            if (f > 0) o.shots.push_back({f, std::string(o.out) + name});
        }
    }
    // A picture asked for after the last frame would silently never be taken.
    long last = frames;
    if (uint32_t quit = script_quit_frame(); quit && (last == 0 || long(quit) < last)) last = long(quit);
    if (o.max_frames && (last == 0 || o.max_frames < last)) last = o.max_frames;
    if (last) {
        for (const shot& s : o.shots) {
            if (s.frame > last) {
                std::fprintf(stderr, "rova: --shot %ld:%s is after the last frame, %ld\n", s.frame, s.path.c_str(), last);
                return EXIT_USAGE;
            }
        }
        if (uint32_t shot_frame = script_last_shot_frame(); shot_frame > uint32_t(last)) {
            std::fprintf(stderr, "rova: script %s has a shot at frame %u, after the last frame, %ld\n",
                         system_host.script, shot_frame, last);
            return EXIT_USAGE;
        }
    }
    if (o.wav && audio_wav_open(o.wav) != 0) {
        std::fprintf(stderr, "rova: the sound file %s cannot be written\n", o.wav);
        return EXIT_WAV;
    }

    run_report report;
    report.wav = o.wav;
    std::string usb = o.cartridge ? std::string() : first_usb_cartridge();
    const char* path = o.cartridge ? o.cartridge : usb.empty() ? nullptr : usb.c_str();

    // Until the menus exist, the one cartridge plays and leaving it switches the console
    // off.
    host_cartridge cart;
    uint32_t errors = emu_error_count();
    // A machine whose reset reported an error (no memory for its RAM) is not run.
    if (host_cartridge_load(path, &cart) != 0 || emu_error_count() != errors) {
        if (cart.rom) host_cartridge_free(&cart);
        gui_show_error("Failed to load rom!");
        switch_off(report, EXIT_LOAD);
    }
    emu_rom = cart.rom;
    std::printf("rova: playing \"%s\" (%s); console region %c (%s), the game runs as %s%s\n",
                cart_header.name_overseas, path ? path : "the bundled demo", system_host.region,
                options_console_region_name(system_host.region), options_machine_region_name(emu_region),
                headless ? ", headless" : " in a window: close it to stop");
    std::fflush(stdout);

    CDVD_Stop();
    emu_start();
    int status = 0;
    while (emu_running) {
        if (frames && report.frames >= frames) switch_off(report, 0);
        if (uint32_t quit = script_quit_frame(); quit && report.frames >= long(quit)) switch_off(report, 0);
        if (o.max_frames && report.frames >= o.max_frames) {
            std::fprintf(stderr, "rova: stopped after %ld frames (--max-frames)\n", report.frames);
            switch_off(report, EXIT_MAX_FRAMES);
        }
        if (poweroff_pending()) switch_off(report, 0);
        system_run_emulated_frame(uint32_t(report.frames + 1));
        report.frames++;
        for (const shot& s : o.shots) {
            if (s.frame != report.frames) continue;
            if (save_shot(report.frames, s.path)) report.written.push_back(s.path);
            else report.shot_failed = true;
        }
        for (int i = 0; const char* p = script_shot(uint32_t(report.frames), i); i++) {
            if (save_shot(report.frames, p)) report.written.push_back(p);
            else report.shot_failed = true;
        }
        // A halted 68000 never runs again: the machine has stopped.
        if (cpu68k_halted) break;
    }
    status = EXIT_STOPPED;
    emu_stop();
    host_cartridge_free(&cart);
    emu_rom = nullptr;
    switch_off(report, status);
}
