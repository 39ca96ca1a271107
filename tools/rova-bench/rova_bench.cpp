// rova-bench: loads one cartridge through the ROM image, runs it headless for a number
// of frames and prints how fast it ran.
//
//   rova-bench CARTRIDGE [--frames N] [--shot FRAME:PATH]... [--wav PATH]
//              [--script FILE] [--region E|U|J] [--renderer line|cell] [--root DIR]
//              [--multitap]
//
// A cartridge inside the console's CD folder (cdfs/ under the root) is read through the
// CD/DVD device; any other file through a memory device holding it. Frames of the
// script and of --shot count emulated frames from 1. --wav writes the streamed sound
// (48000 Hz, 16-bit stereo). The last line of the output is "frames N seconds S fps F".
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/emu.h"
#include "base/runtime.h"
#include "cpu68k/cpu68k.h"
#include "display/display.h"
#include "host/audio.h"
#include "host/program_files.h"
#include "host/storage_root.h"
#include "host/video.h"
#include "machine/machine.h"
#include "platform/script.h"
#include "rom/cartridge_host.h"
#include "system/options.h"
#include "system/system.h"

namespace {

// Exit statuses.
constexpr int EXIT_USAGE = 2;
constexpr int EXIT_LOAD = 3;
constexpr int EXIT_HALT = 4;
constexpr int EXIT_ERROR = 5;
constexpr int EXIT_SHOT = 6;
constexpr int EXIT_WAV = 7;

constexpr int MAX_SHOTS = 64;

struct shot {
    int frame;
    const char* path;
};

struct options {
    const char* cartridge = nullptr;
    int frames = 300;
    shot shots[MAX_SHOTS];
    int shot_count = 0;
    const char* wav = nullptr;
    const char* script = nullptr;
    char region = 'U';
    int renderer = 0;
    const char* root = nullptr;
    int multitap = 0;
};

const char USAGE[] =
    "usage: rova-bench CARTRIDGE [--frames N] [--shot FRAME:PATH]... [--wav PATH]\n"
    "                  [--script FILE] [--region E|U|J] [--renderer line|cell] [--root DIR]\n"
    "                  [--multitap] [--]\n"
    "Runs CARTRIDGE (.bin, .smd or .zip) headless for N frames (300) and prints\n"
    "\"frames N seconds S fps F\" as its last line. A word after -- is the cartridge, even one\n"
    "that begins with '-'. --help shows this text.\n";

// A refused command line: what was wrong, and where the options are told.
int refuse(const char* fmt, const char* a = "", const char* b = "", const char* c = "") {
    std::fprintf(stderr, "rova-bench: ");
    std::fprintf(stderr, fmt, a, b, c);
    std::fprintf(stderr, "\nrun 'rova-bench --help' for the options\n");
    return EXIT_USAGE;
}

// 0 when the options are good, -1 after --help, else the exit status.
int parse(int argc, char** argv, options* o) {
    bool options_ended = false;
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        const char* why = nullptr;
        options_word_kind kind = options_word(a, &options_ended);
        if (kind == OPTIONS_WORD_END) continue;
        if (kind == OPTIONS_WORD_OPERAND) {
            if (o->cartridge) return refuse("a second cartridge %s (one at a time; the first is %s)", a, o->cartridge);
            o->cartridge = a;
            continue;
        }
        if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
            std::fputs(USAGE, stdout);
            return -1;
        }
        if (std::strcmp(a, "--multitap") == 0) {
            o->multitap = 1;
            continue;
        }
        bool known = std::strcmp(a, "--frames") == 0 || std::strcmp(a, "--shot") == 0 ||
                     std::strcmp(a, "--wav") == 0 || std::strcmp(a, "--script") == 0 ||
                     std::strcmp(a, "--region") == 0 || std::strcmp(a, "--renderer") == 0 ||
                     std::strcmp(a, "--root") == 0;
        if (!known) return refuse("unknown option %s", a);
        if (i + 1 >= argc) return refuse("%s needs a value", a);
        const char* v = argv[++i];
        if (std::strcmp(a, "--frames") == 0) {
            if (!options_parse_count(v, &o->frames, &why)) return refuse("--frames '%s' %s", v, why);
        } else if (std::strcmp(a, "--shot") == 0) {
            if (o->shot_count == MAX_SHOTS) return refuse("more than 64 --shot options");
            shot& s = o->shots[o->shot_count];
            if (!options_parse_shot(v, &s.frame, &s.path, &why)) return refuse("--shot '%s' %s", v, why);
            o->shot_count++;
        } else if (std::strcmp(a, "--wav") == 0) {
            if (!*v) return refuse("--wav '' is empty; name the sound file");
            o->wav = v;
        } else if (std::strcmp(a, "--script") == 0) {
            o->script = v;
        } else if (std::strcmp(a, "--region") == 0) {
            if (!options_parse_region(v, &o->region, &why)) return refuse("--region '%s' %s", v, why);
        } else if (std::strcmp(a, "--renderer") == 0) {
            if (!options_parse_renderer(v, &o->renderer, &why)) return refuse("--renderer '%s' %s", v, why);
        } else {
            // An empty name would quietly stand for the default folder.
            if (!*v) return refuse("--root '' is empty; name the console folder");
            o->root = v;
        }
    }
    return o->cartridge ? 0 : refuse("no cartridge named");
}

int save_shot(int frame, const char* path) {
    plat_output_left left = PLAT_OUTPUT_LEFT_NOTHING;
    int rc = display_save_screenshot(path, &left);
    if (rc < 0) {
        options_shot_not_written("rova-bench", frame, path, rc, left);
        return -1;
    }
    std::fprintf(stderr, "rova-bench: frame %d saved to %s\n", frame, path);
    return 0;
}

// The outputs named on the command line and in the script: the sound file first, then
// the screenshots.
std::vector<options_output> outputs_of(const options& o) {
    std::vector<options_output> outputs;
    if (o.wav) outputs.push_back({o.wav, std::string("--wav ") + o.wav});
    for (int i = 0; i < o.shot_count; i++)
        outputs.push_back({o.shots[i].path, "--shot " + std::to_string(o.shots[i].frame) + ":" + o.shots[i].path});
    uint32_t frame = 0;
    for (int i = 0; const char* path = script_shot_line(i, &frame); i++)
        outputs.push_back({path, std::string("script ") + o.script + ": shot " + std::to_string(frame) + " " + path});
    return outputs;
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything opens a file or a pipe, which could otherwise take a standard
    // stream's place and receive its text.
    host_keep_standard_streams();
    options o;
    int rc = parse(argc, argv, &o);
    if (rc < 0) return 0;
    if (rc != 0) return rc;

    system_host.root = o.root;
    system_host.region = o.region;
    system_host.headless = 1;
    system_host.multitap = o.multitap;
    system_host.script = o.script;
    if (!system_console_named("rova-bench")) return EXIT_USAGE;
    if (system_init_host() != 0) return o.script ? EXIT_USAGE : EXIT_LOAD;
    if (int root = plat_storage_check_root(); root != 0) {
        std::fprintf(stderr, "rova-bench: the console folder %s cannot be used: %s\n", plat_storage_root(),
                     std::strerror(-root));
        return EXIT_USAGE;
    }
    const std::vector<options_output> outputs = outputs_of(o);
    if (!options_outputs_apart("rova-bench", outputs, o.cartridge, o.script)) return EXIT_USAGE;
    system_edit_settings([&](settings_record& s) { s.renderer = uint8_t(o.renderer); });
    // The sound file is only checked here: it is made, or the file there written over, once
    // the run is sure to start, so a run refused for its cartridge leaves it as it was.
    if (o.wav && !options_sound_file_usable("rova-bench", o.wav)) return EXIT_WAV;

    emu_init_modules();

    host_cartridge cart;
    if (host_cartridge_load(o.cartridge, &cart) != 0) return EXIT_LOAD;
    std::fprintf(stderr,
                 "rova-bench: \"%s\" (%s, read from %s), checksum %04X; console region %c (%s), the game "
                 "runs as %s\n",
                 cart_header.name_overseas, o.cartridge, cart.from_cd ? "the CD" : "the file",
                 cart_header.checksum, o.region, options_console_region_name(o.region),
                 options_machine_region_name(emu_region));

    int last = o.frames;
    if (uint32_t quit = script_quit_frame(); quit != 0 && int(quit) < last) last = int(quit);
    // A picture asked for after the last frame would silently never be taken.
    for (int i = 0; i < o.shot_count; i++) {
        if (o.shots[i].frame > last) {
            std::fprintf(stderr, "rova-bench: --shot %d:%s is after the last frame, %d\n", o.shots[i].frame,
                         o.shots[i].path, last);
            host_cartridge_free(&cart);
            return EXIT_USAGE;
        }
    }
    // A path that could never take a picture (a folder, a named pipe, a device) is refused
    // before the run rather than at its frame.
    plat_output_folders seen;
    for (size_t i = o.wav ? 1 : 0; i < outputs.size(); i++) {
        if (!options_screenshot_usable("rova-bench", outputs[i], nullptr, &seen)) {
            host_cartridge_free(&cart);
            return EXIT_SHOT;
        }
    }
    if (uint32_t late = script_last_shot_frame(); late > uint32_t(last)) {
        std::fprintf(stderr, "rova-bench: script %s has a shot at frame %u, after the last frame, %d\n", o.script,
                     late, last);
        host_cartridge_free(&cart);
        return EXIT_USAGE;
    }
    if (o.wav && audio_wav_open(o.wav) != 0) {
        std::fprintf(stderr, "rova-bench: the sound file %s cannot be written\n", o.wav);
        host_cartridge_free(&cart);
        return EXIT_WAV;
    }

    emu_start();
    int status = 0;
    int run = 0;
    auto start = std::chrono::steady_clock::now();
    while (run < last) {
        if (!emu_running) {
            std::fprintf(stderr, "rova-bench: the run ended with an error after frame %d\n", run);
            status = EXIT_ERROR;
            break;
        }
        system_run_emulated_frame(uint32_t(run + 1));
        run++;
        if (cpu68k_halted) {
            std::fprintf(stderr, "rova-bench: the 68000 halted in frame %d\n", run);
            status = EXIT_HALT;
            break;
        }
        for (int i = 0; i < o.shot_count; i++)
            if (o.shots[i].frame == run && save_shot(run, o.shots[i].path) != 0 && status == 0) status = EXIT_SHOT;
        for (int i = 0; const char* path = script_shot(uint32_t(run), i); i++)
            if (save_shot(run, path) != 0 && status == 0) status = EXIT_SHOT;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    emu_stop();
    emu_set_running(0);
    host_cartridge_free(&cart);
    if (o.wav) {
        if (audio_wav_close() != 0) {
            std::fprintf(stderr, "rova-bench: writing the sound file %s failed\n", o.wav);
            if (status == 0) status = EXIT_WAV;
        } else {
            std::fprintf(stderr, "rova-bench: sound of %d frames written to %s\n", run, o.wav);
        }
    }

    double fps = seconds > 0 ? double(run) / seconds : 0.0;
    std::printf("frames %d seconds %.3f fps %.1f\n", run, seconds, fps);
    return status;
}
