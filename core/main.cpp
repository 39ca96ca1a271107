// rova: the system's entry point.
//
//   rova [CARTRIDGE] [--headless] [--frames N] [--shot FRAME:PATH]... [--out DIR]
//        [--region E|U|J] [--renderer line|cell] [--root DIR] [--script FILE]
//        [--multitap] [--max-frames N] [--wav PATH]
//
// Until the menus exist it plays one cartridge: the one named, or the bundled demo. In a
// window it plays until the window is closed (or --frames have run); headless it plays a
// bounded run of --frames frames (300 unless given) and saves screenshots, by default
// into rova-out/ in the current folder. --wav records the sound output (48000 Hz, 16-bit
// stereo); while it records, the sound goes to the file instead of the speakers.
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
#include "platform/audio.h"
#include "platform/host_file.h"
#include "platform/script.h"
#include "platform/storage_root.h"
#include "platform/video.h"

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
    int renderer = 0;
};

constexpr long DEFAULT_FRAMES = 300;

const char USAGE[] =
    "usage: rova [CARTRIDGE] [--headless] [--frames N] [--shot FRAME:PATH]... [--out DIR]\n"
    "            [--region E|U|J] [--renderer line|cell] [--root DIR] [--script FILE]\n"
    "            [--multitap] [--max-frames N] [--wav PATH]\n"
    "Plays CARTRIDGE (.bin, .smd or .zip), or the bundled demo. Headless, it runs N frames\n"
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

}  // namespace

int main(int argc, char** argv) {
    options o;
    if (int rc = parse(argc, argv, &o); rc != 0) return rc < 0 ? 0 : rc;
    if (system_init() != 0) return system_host.script ? EXIT_USAGE : EXIT_LOAD;
    system_config.settings.renderer = uint8_t(o.renderer);

    // A first run makes the console: an empty memory card and a pen drive holding the
    // demo. A console folder that cannot be made or written would leave every medium
    // missing, so the run stops there.
    int made = plat_storage_prepare(rova_demo_cart, rova_demo_cart_size, ROVA_DEMO_CART_NAME);
    if (made >= 0) made = made == 1 ? 1 : plat_storage_check_root();
    if (made < 0) {
        std::fprintf(stderr, "rova: the console folder %s cannot be used: %s\n", plat_storage_root(),
                     std::strerror(-made));
        return EXIT_USAGE;
    }
    if (made == 1) std::printf("rova: made a new console in %s\n", plat_storage_root());

    emu_init_modules();

    host_cartridge cart;
    if (host_cartridge_load(o.cartridge, &cart) != 0) return EXIT_LOAD;

    bool headless = video_headless();
    long frames = o.frames;
    if (headless && frames == 0) frames = script_active() && script_quit_frame() ? 0 : DEFAULT_FRAMES;
    // A headless run without screenshots of its own saves a few along the way.
    if (headless && o.shots.empty() && !script_active()) {
        if (int rc = plat_make_folder(o.out); rc != 0) {
            std::fprintf(stderr, "rova: --out %s cannot be used as the screenshot folder: %s\n", o.out,
                         std::strerror(-rc));
            host_cartridge_free(&cart);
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
        long late = 0;
        const char* late_path = nullptr;
        for (const shot& s : o.shots) {
            if (s.frame > last && s.frame > late) {
                late = s.frame;
                late_path = s.path.c_str();
            }
        }
        if (late_path) {
            std::fprintf(stderr, "rova: --shot %ld:%s is after the last frame, %ld\n", late, late_path, last);
            host_cartridge_free(&cart);
            return EXIT_USAGE;
        }
        if (uint32_t shot_frame = script_last_shot_frame(); shot_frame > uint32_t(last)) {
            std::fprintf(stderr, "rova: script %s has a shot at frame %u, after the last frame, %ld\n",
                         system_host.script, shot_frame, last);
            host_cartridge_free(&cart);
            return EXIT_USAGE;
        }
    }

    std::printf("rova: playing \"%s\" (%s); console region %c (%s), the game runs as %s%s\n",
                cart_header.name_overseas, o.cartridge ? o.cartridge : "the bundled demo", system_host.region,
                options_console_region_name(system_host.region), options_machine_region_name(emu_region),
                headless ? ", headless" : " in a window: close it to stop");
    if (o.wav && audio_wav_open(o.wav) != 0) {
        std::fprintf(stderr, "rova: the sound file %s cannot be written\n", o.wav);
        host_cartridge_free(&cart);
        display_shutdown();
        return EXIT_WAV;
    }

    emu_start();
    int status = 0;
    long run = 0;
    std::vector<std::string> written;
    bool shot_failed = false;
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
        for (const shot& s : o.shots) {
            if (s.frame != run) continue;
            if (save_shot(run, s.path)) written.push_back(s.path);
            else shot_failed = true;
        }
        for (int i = 0; const char* path = script_shot(uint32_t(run), i); i++) {
            if (save_shot(run, path)) written.push_back(path);
            else shot_failed = true;
        }
    }
    if (cpu68k_halted || (!emu_running && !video_power_off())) status = EXIT_STOPPED;
    if (status == 0 && shot_failed) status = EXIT_SHOT;
    emu_stop();
    emu_running = 0;
    host_cartridge_free(&cart);
    display_shutdown();
    audio_shutdown();

    std::printf("rova: ran %ld frames\n", run);
    for (const std::string& path : written) std::printf("rova: screenshot %s\n", path.c_str());
    if (o.wav) {
        if (audio_wav_close() == 0) {
            std::printf("rova: sound %s\n", o.wav);
        } else {
            std::fprintf(stderr, "rova: writing the sound file %s failed\n", o.wav);
            if (status == 0) status = EXIT_WAV;
        }
    }
    return status;
}
