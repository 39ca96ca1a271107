// rova: the system's entry point.
//
//   rova [CARTRIDGE] [--headless] [--frames N] [--shot FRAME:PATH]... [--out DIR]
//        [--region E|U|J] [--renderer line|cell] [--root DIR] [--script FILE]
//        [--multitap] [--max-frames N]
//
// It starts the console, then plays the cartridge named, or else the first cartridge on
// the pen drive (the bundled demo when there is none). Leaving emulation switches the
// console off. In a window it plays until the window is closed (or --frames have run);
// headless it plays a bounded run of --frames frames (300 unless given), saves
// screenshots, by default into rova-out/ in the current folder, and then switches the
// console off as the window's closing would. SIGINT and SIGTERM switch it off too.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

#include "core/cartridge_host.h"
#include "core/romImage.h"
#include "gui/gui.h"
#include "core/emu.h"
#include "core/options.h"
#include "core/system.h"
#include "cpu68k/cpu68k.h"
#include "display/display.h"
#include "platform/poweroff.h"
#include "platform/host_file.h"
#include "platform/script.h"
#include "platform/usb.h"
#include "platform/cdvd.h"
#include "platform/storage_root.h"
#include "platform/video.h"

namespace {

constexpr int EXIT_USAGE = 2;
constexpr int EXIT_LOAD = 3;
constexpr int EXIT_STOPPED = 4;   // the 68000 halted or an error ended the run
constexpr int EXIT_MAX_FRAMES = 5;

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

int usage() {
    std::fprintf(stderr,
                 "usage: rova [CARTRIDGE] [--headless] [--frames N] [--shot FRAME:PATH]... [--out DIR]\n"
                 "            [--region E|U|J] [--renderer line|cell] [--root DIR] [--script FILE]\n"
                 "            [--multitap] [--max-frames N] [--wav PATH]\n");
    return EXIT_USAGE;
}

int parse(int argc, char** argv, options* o) {
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        if (std::strcmp(a, "--headless") == 0) {
            system_host.headless = 1;
            continue;
        }
        if (std::strcmp(a, "--multitap") == 0) {
            system_host.multitap = 1;
            continue;
        }
        if (a[0] != '-') {
            if (o->cartridge) return usage();
            o->cartridge = a;
            continue;
        }
        if (i + 1 >= argc) return usage();
        const char* v = argv[++i];
        if (std::strcmp(a, "--frames") == 0) {
            if (!options_parse_count(v, &o->frames)) return usage();
        } else if (std::strcmp(a, "--max-frames") == 0) {
            if (!options_parse_count(v, &o->max_frames)) return usage();
        } else if (std::strcmp(a, "--shot") == 0) {
            shot s;
            const char* path = nullptr;
            if (!options_parse_shot(v, &s.frame, &path)) return usage();
            s.path = path;
            o->shots.push_back(s);
        } else if (std::strcmp(a, "--out") == 0) {
            o->out = v;
        } else if (std::strcmp(a, "--wav") == 0) {
            o->wav = v;
        } else if (std::strcmp(a, "--region") == 0) {
            if (!options_parse_region(v, &system_host.region)) return usage();
        } else if (std::strcmp(a, "--renderer") == 0) {
            if (!options_parse_renderer(v, &o->renderer)) return usage();
        } else if (std::strcmp(a, "--root") == 0) {
            system_host.root = v;
        } else if (std::strcmp(a, "--script") == 0) {
            system_host.script = v;
        } else {
            return usage();
        }
    }
    return 0;
}

bool save_shot(long frame, const std::string& path) {
    if (display_save_screenshot(path.c_str()) != 0) {
        std::fprintf(stderr, "rova: the screenshot of frame %ld could not be written to %s\n", frame, path.c_str());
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
};

// The run is over: report it and switch the console off; what emulation has not saved
// is written on the way out.
[[noreturn]] void switch_off(const run_report& report, int status) {
    std::printf("rova: ran %ld frames\n", report.frames);
    for (const std::string& path : report.written) std::printf("rova: screenshot %s\n", path.c_str());
    poweroff_request();
    poweroff_finish(status);
}

}  // namespace

int main(int argc, char** argv) {
    options o;
    if (int rc = parse(argc, argv, &o); rc != 0) return rc;
    if (system_init() != 0) return system_host.script ? EXIT_USAGE : EXIT_LOAD;
    emu_init_modules();
    if (o.renderer >= 0) system_config.settings.renderer = uint8_t(o.renderer);

    bool headless = video_headless();
    long frames = o.frames;
    if (headless && frames == 0) frames = script_active() && script_quit_frame() ? 0 : DEFAULT_FRAMES;
    // A headless run without screenshots of its own saves a few along the way.
    if (headless && o.shots.empty() && !script_active()) {
        if (plat_make_folder(o.out) != 0) {
            std::fprintf(stderr, "rova: cannot make %s\n", o.out);
            return EXIT_USAGE;
        }
        for (long f : {frames / 3, 2 * frames / 3, frames}) {
            char name[64];
            std::snprintf(name, sizeof name, "/frame-%04ld.png", f);
            if (f > 0) o.shots.push_back({f, std::string(o.out) + name});
        }
    }
    if (o.wav) std::printf("rova: sound is not built yet; %s is not written\n", o.wav);

    run_report report;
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
    std::printf("rova: playing \"%s\" (%s), region %d%s\n", cart_header.name_overseas,
                path ? path : "the bundled demo", int(emu_region),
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
        for (const shot& s : o.shots)
            if (s.frame == report.frames && save_shot(report.frames, s.path)) report.written.push_back(s.path);
        for (int i = 0; const char* p = script_shot(uint32_t(report.frames), i); i++)
            if (save_shot(report.frames, p)) report.written.push_back(p);
        // A halted 68000 never runs again: the machine has stopped.
        if (cpu68k_halted) break;
    }
    status = EXIT_STOPPED;
    emu_stop();
    host_cartridge_free(&cart);
    emu_rom = nullptr;
    switch_off(report, status);
}
