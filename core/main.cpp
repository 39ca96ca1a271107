// rova: the system's entry point.
//
//   rova [CARTRIDGE] [--headless] [--frames N] [--shot FRAME:PATH]... [--out DIR]
//        [--region E|U|J] [--renderer line|cell] [--root DIR] [--script FILE]
//        [--multitap] [--max-frames N]
//
// Until the menus exist it plays one cartridge: the one named, or the bundled demo. In a
// window it plays until the window is closed (or --frames have run); headless it plays a
// bounded run of --frames frames (300 unless given) and saves screenshots, by default
// into rova-out/ in the current folder.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/cartridge_host.h"
#include "core/demo_cart.h"
#include "core/emu.h"
#include "core/options.h"
#include "core/system.h"
#include "cpu68k/cpu68k.h"
#include "display/display.h"
#include "platform/host_file.h"
#include "platform/script.h"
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
    int renderer = 0;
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

}  // namespace

int main(int argc, char** argv) {
    options o;
    if (int rc = parse(argc, argv, &o); rc != 0) return rc;
    if (system_init() != 0) return system_host.script ? EXIT_USAGE : EXIT_LOAD;
    system_config.settings.renderer = uint8_t(o.renderer);

    // A first run makes the console: an empty memory card and a pen drive holding the demo.
    if (plat_storage_prepare(rova_demo_cart, rova_demo_cart_size, ROVA_DEMO_CART_NAME) == 1)
        std::printf("rova: made a new console in %s\n", plat_storage_root());

    emu_init_modules();

    host_cartridge cart;
    if (host_cartridge_load(o.cartridge, &cart) != 0) return EXIT_LOAD;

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

    std::printf("rova: playing \"%s\" (%s), region %d%s\n", cart_header.name_overseas,
                o.cartridge ? o.cartridge : "the bundled demo", int(emu_region),
                headless ? ", headless" : " in a window: close it to stop");
    if (o.wav) std::printf("rova: sound is not built yet; %s is not written\n", o.wav);

    emu_start();
    int status = 0;
    long run = 0;
    std::vector<std::string> written;
    for (;;) {
        if (frames && run >= frames) break;
        if (uint32_t quit = script_quit_frame(); quit && run >= long(quit)) break;
        if (o.max_frames && run >= o.max_frames) {
            std::fprintf(stderr, "rova: stopped after %ld frames (--max-frames)\n", run);
            status = EXIT_MAX_FRAMES;
            break;
        }
        if (!emu_running || video_power_off()) break;
        system_run_emulated_frame(uint32_t(run + 1));
        run++;
        if (cpu68k_halted) break;
        for (const shot& s : o.shots)
            if (s.frame == run && save_shot(run, s.path)) written.push_back(s.path);
        for (int i = 0; const char* path = script_shot(uint32_t(run), i); i++)
            if (save_shot(run, path)) written.push_back(path);
    }
    if (cpu68k_halted || (!emu_running && !video_power_off())) status = EXIT_STOPPED;
    emu_stop();
    emu_running = 0;
    host_cartridge_free(&cart);
    display_shutdown();

    std::printf("rova: ran %ld frames\n", run);
    for (const std::string& path : written) std::printf("rova: screenshot %s\n", path.c_str());
    if (headless) std::printf("rova: no sound was written (the sound chips are not built yet)\n");
    return status;
}
