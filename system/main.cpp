// rova: the system's entry point.
//
//   rova [CARTRIDGE] [--headless] [--frames N] [--shot FRAME:PATH]... [--out DIR]
//        [--region E|U|J] [--renderer line|cell] [--root DIR] [--script FILE]
//        [--multitap] [--max-frames N] [--wav PATH] [--]
//
// It starts the console and opens the menus, where the ROM browser chooses a cartridge;
// a cartridge named on the command line starts at once instead, and leaving it (the
// in-game menu's way back, or an error of the emulated machine once its box is closed)
// reaches the menus. In a window it runs until the window is closed (or --frames have
// passed); headless it runs a bounded number of displayed frames (300 unless given, menus
// included), saves screenshots, by default into rova-out/ in the current folder, and then
// switches the console off as the window's closing would. A headless run in which a game
// stopped with an error ends with status 4.
// SIGINT, SIGTERM and SIGHUP switch it off too. --wav records the sound output (48000 Hz, 16-bit
// stereo); while it records, the sound goes to the file instead of the speakers.
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/emu.h"
#include "base/runtime.h"
#include "cpu68k/cpu68k.h"
#include "desktop/desktop.h"
#include "display/display.h"
#include "gui/gui.h"
#include "host/audio.h"
#include "host/host_file.h"
#include "host/program_files.h"
#include "host/storage_root.h"
#include "host/video.h"
#include "machine/machine.h"
#include "platform/cdvd.h"
#include "platform/poweroff.h"
#include "platform/script.h"
#include "rom/cartridge_host.h"
#include "rom/romImage.h"
#include "storage/rovaSaver.h"
#include "storage/settings.h"
#include "system/options.h"
#include "system/system.h"

namespace {

constexpr int EXIT_USAGE = 2;
constexpr int EXIT_LOAD = 3;
constexpr int EXIT_STOPPED = 4;   // headless: a game stopped with an error during the run
constexpr int EXIT_MAX_FRAMES = 5;
constexpr int EXIT_SHOT = 6;        // a screenshot could not be written
constexpr int EXIT_WAV = 7;
constexpr int EXIT_SAVE = SYSTEM_EXIT_SAVE;  // a battery RAM, settings or saved-state file not written
constexpr int EXIT_IN_USE = 9;              // another rova uses the console folder

struct shot {
    int frame;
    std::string path;
    std::string asked;  // where it was asked for, in the user's words
};

struct options {
    const char* cartridge = nullptr;
    int frames = 0;       // 0: until the window closes (headless: DEFAULT_FRAMES)
    int max_frames = 0;   // 0: no limit
    std::vector<shot> shots;
    const char* out = "rova-out";
    const char* wav = nullptr;
    int renderer = -1;     // -1: the settings' choice
};

constexpr int DEFAULT_FRAMES = 300;

const char USAGE[] =
    "usage: rova [CARTRIDGE] [--headless] [--frames N] [--shot FRAME:PATH]... [--out DIR]\n"
    "            [--region E|U|J] [--renderer line|cell] [--root DIR] [--script FILE]\n"
    "            [--multitap] [--max-frames N] [--wav PATH] [--]\n"
    "Starts the console and plays CARTRIDGE (.bin, .smd or .zip) at once; without one it opens\n"
    "the menus, where the ROM browser chooses a cartridge. Leaving a game returns to the menus.\n"
    "Headless (--headless, or where no display answers), it runs N frames (300) and saves\n"
    "screenshots into --out (rova-out); it ends with status 4 when a game stopped with an\n"
    "error. A word after -- is the cartridge, even one that begins with '-'. --help shows\n"
    "this text.\n";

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
            s.asked = std::string("--shot ") + v;
            o->shots.push_back(s);
        } else if (is(a, "--out")) {
            o->out = v;
        } else if (is(a, "--wav")) {
            if (!*v) return refuse("--wav '' is empty; name the sound file");
            o->wav = v;
        } else if (is(a, "--region")) {
            if (!options_parse_region(v, &system_host.region, &why)) return refuse("--region '%s' %s", v, why);
        } else if (is(a, "--renderer")) {
            if (!options_parse_renderer(v, &o->renderer, &why)) return refuse("--renderer '%s' %s", v, why);
        } else if (is(a, "--root")) {
            // An empty name would quietly stand for the default folder.
            if (!*v) return refuse("--root '' is empty; name the console folder");
            system_host.root = v;
        } else {
            system_host.script = v;
        }
    }
    return 0;
}

bool save_shot(int frame, const std::string& path) {
    plat_output_left left = PLAT_OUTPUT_LEFT_NOTHING;
    if (int rc = display_save_screenshot(path.c_str(), &left); rc != 0) {
        options_shot_not_written("rova", frame, path.c_str(), rc, left);
        return false;
    }
    return true;
}

// --out's folder cannot be used (`rc`, a negative errno value): said, and the status.
int refuse_out(const char* out, int rc) {
    std::fprintf(stderr, "rova: --out %s cannot be used as the screenshot folder: %s\n", out, std::strerror(-rc));
    return EXIT_USAGE;
}

std::string script_shot(uint32_t frame, const char* path) {
    return std::string("script ") + system_host.script + ": shot " + std::to_string(frame) + " " + path;
}

// The outputs named on the command line and in the script, and --out's pictures once
// they are known: apart from the inputs and from each other, before anything is written.
bool outputs_apart(const options& o) {
    std::vector<options_output> outputs;
    if (o.wav) outputs.push_back({o.wav, std::string("--wav ") + o.wav});
    for (const shot& s : o.shots) outputs.push_back({s.path, s.asked});
    uint32_t frame = 0;
    for (int i = 0; const char* path = script_shot_line(i, &frame); i++)
        outputs.push_back({path, script_shot(frame, path)});
    return options_outputs_apart("rova", outputs, o.cartridge, system_host.script);
}

struct run_report {
    int frames = 0;
    std::vector<std::string> written;
    const char* wav = nullptr;  // the sound file being written
    bool shot_failed = false;   // a screenshot could not be written
    bool game_stopped = false;  // a game stopped with an error (a halted 68000 or a report)
    bool headless = false;
};

// The game playing now, if any, and the errors reported before it started: a run that
// ends while its error box is still open has had a game stop all the same.
bool game_playing = false;
uint32_t game_errors = 0;

// The first of the frames that end a run (0 for a bound not given), or 0 when none is.
int first_bound(std::initializer_list<int> bounds) {
    int first = 0;
    for (int b : bounds)
        if (b > 0 && (first == 0 || b < first)) first = b;
    return first;
}

// What every ending of a run says and closes, once, whichever way it ends (through
// switch_off, or from a wait of the display when the window is lost or a signal comes):
// its frames, its screenshots and its sound file. Returns `status`, or when that is 0
// the first failure among them (a screenshot, the sound file, a game that stopped). A
// run refused before its first frame has only its refusal to say.
int end_run(const run_report& report, int status) {
    static bool ended = false;
    if (ended) return status;
    ended = true;
    if (report.frames > 0) std::printf("rova: ran %d frames\n", report.frames);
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
    // Scripts learn from the status that a game of the run stopped with an error, though
    // the menus went on (or its box was still open when the run ended).
    bool stopped = report.game_stopped || (game_playing && (cpu68k_halted || emu_error_count() != game_errors));
    if (status == 0 && report.headless && stopped) status = EXIT_STOPPED;
    return status;
}

// The run is over: report it and switch the console off; what emulation has not saved
// is written on the way out.
[[noreturn]] void switch_off(const run_report& report, int status) {
    status = end_run(report, status);
    poweroff_request();
    poweroff_finish(status);
}

// What every displayed frame ends with, in the menus and in emulation: the screenshots
// asked for, then the run's end when the script quits or a frame limit is reached.
struct run_limits {
    run_report* report = nullptr;
    const std::vector<shot>* shots = nullptr;
    size_t asked = 0;  // the first shots are the ones asked for, the rest --out's own
    int frames = 0;
    int max_frames = 0;
    int done = 0;      // the last frame whose screenshots were taken
};
run_limits limits;

void take_shot(run_report& r, int frame, const char* path) {
    if (save_shot(frame, path)) r.written.push_back(path);
    else r.shot_failed = true;
}

// Frames can pass without reaching here (in a window: start-up's frames, and vertical
// blanks that came while the program was busy), and one can reach here twice (the
// in-game menu's frames come between the start and the end of a game's frame). A
// screenshot is taken at the first frame that reaches here at or after its own.
void after_frame(int frame) {
    run_report& r = *limits.report;
    if (frame > limits.done) {
        for (const shot& s : *limits.shots)
            if (s.frame > limits.done && s.frame <= frame) take_shot(r, s.frame, s.path.c_str());
        uint32_t at = 0;
        for (int i = 0; const char* p = script_shot_line(i, &at); i++)
            if (int(at) > limits.done && int(at) <= frame) take_shot(r, int(at), p);
        limits.done = frame;
        r.frames = frame;
    }
    if (limits.frames && frame >= limits.frames) switch_off(r, 0);
    if (uint32_t quit = script_quit_frame(); quit && frame >= int(quit)) switch_off(r, 0);
    if (limits.max_frames && frame >= limits.max_frames) {
        std::fprintf(stderr, "rova: stopped after %d frames (--max-frames)\n", frame);
        switch_off(r, EXIT_MAX_FRAMES);
    }
    if (poweroff_pending()) switch_off(r, 0);
}

// The screenshots asked for that the run ended before: each is named, and the run fails.
bool shots_missed() {
    bool missed = false;
    auto miss = [&](int frame, const char* path) {
        std::fprintf(stderr, "rova: the screenshot of frame %d (%s) was not taken: the run ended after frame %d\n",
                     frame, path, limits.done);
        missed = true;
    };
    for (size_t i = 0; i < limits.asked && i < limits.shots->size(); i++)
        if ((*limits.shots)[i].frame > limits.done) miss((*limits.shots)[i].frame, (*limits.shots)[i].path.c_str());
    uint32_t at = 0;
    for (int i = 0; const char* p = script_shot_line(i, &at); i++)
        if (int(at) > limits.done) miss(int(at), p);
    return missed;
}

// Every end of the run passes the power-off's last writes (a closed window and a signal
// end it from a wait of the display): the system's, then the screenshots not taken.
int (*system_last_writes)(void*) = nullptr;
void* system_last_writes_arg = nullptr;

int run_last_writes(void*) {
    // A lost window, or a signal met in a wait of the display, ends the run here,
    // without passing switch_off.
    int status = limits.report ? end_run(*limits.report, 0) : 0;
    int saves = system_last_writes ? system_last_writes(system_last_writes_arg) : 0;
    if (status == 0) status = saves;
    if (shots_missed() && status == 0) status = EXIT_SHOT;
    return status;
}

int menu_frame_hook(uint32_t frame) {
    after_frame(int(frame));
    return -1;
}

// Plays one loaded cartridge until emulation is left, by the player or by an error of the
// emulated machine (its box shown and closed), and stops it for the menus. False when the
// machine stopped by itself (a halted 68000 or an error).
bool play(romImage* rom, const char* from, bool headless) {
    emu_rom = rom;
    std::printf("rova: playing \"%s\" (%s); console region %c (%s), the game runs as %s%s\n",
                cart_header.name_overseas, from, system_host.region,
                options_console_region_name(system_host.region), options_machine_region_name(emu_region),
                headless ? ", headless" : " in a window: close it to stop");
    std::fflush(stdout);
    CDVD_Stop();
    game_playing = true;
    game_errors = emu_error_count();
    emu_start();
    while (emu_running) {
        int frame = int(gui_frame_number());
        system_run_emulated_frame(uint32_t(frame));
        // The frame on the display now: in a window the game runs a few frames ahead of
        // it or falls behind.
        after_frame(int(video_frame_count()));
        // A halted 68000 never runs again: the machine has stopped.
        if (cpu68k_halted) break;
    }
    bool left = !cpu68k_halted && emu_error_count() == game_errors;
    // The fade-out's frames still belong to the game: a run that ends in them counts it.
    emu_stop();
    game_playing = false;
    emu_rom = nullptr;
    return left;
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything opens a file or a pipe, which could otherwise take a standard
    // stream's place and receive its text.
    host_keep_standard_streams();
    // rova always has its desktop: the window when one opens, and the menu songs, which
    // play into the WAV file headless too.
    desktop_install();
    // Before anything is written: a stop signal then waits for the power-off service.
    system_catch_stop_signals();
    options o;
    if (int rc = parse(argc, argv, &o); rc != 0) return rc < 0 ? 0 : rc;
    // The script is read before the console folder is claimed: its shot lines are outputs
    // too, and a run refused for its script or its outputs writes nothing.
    if (system_host.script && script_load(system_host.script) != 0) return EXIT_USAGE;
    if (!outputs_apart(o)) return EXIT_USAGE;
    // A window's display stops at the run's last frame, start-up's frames included: a
    // clock that brings several frames at a time may pass it while start-up is busy.
    video_set_last_frame(uint32_t(first_bound({o.frames, o.max_frames, int(script_quit_frame())})));
    // One console folder serves one rova: a second one stops here, before it writes.
    if (int claim = system_claim_console(); claim != SYSTEM_CONSOLE_OURS)
        return claim == SYSTEM_CONSOLE_IN_USE ? EXIT_IN_USE : EXIT_USAGE;
    if (system_init() != 0) return system_host.script ? EXIT_USAGE : EXIT_LOAD;
    emu_init_modules();
    // Without a file the built-in settings stay.
    settings_load();
    saver_select_from_settings();
    if (o.renderer >= 0) system_edit_settings([&](settings_record& s) { s.renderer = uint8_t(o.renderer); });

    bool headless = video_headless();
    int frames = o.frames;
    if (headless && frames == 0) frames = script_active() && script_quit_frame() ? 0 : DEFAULT_FRAMES;
    // The last frame the run reaches, when it is bounded.
    int last = first_bound({frames, int(script_quit_frame()), o.max_frames});
    video_set_last_frame(uint32_t(last));
    // A headless run without screenshots of its own saves a few along the way, up to the
    // frame where it ends.
    size_t typed_shots = o.shots.size();
    bool out_folder_missing = false;  // --out's folder is still to be made, by this run
    if (headless && o.shots.empty() && !script_active()) {
        int out_frames[3];
        options_out_frames(last, out_frames);
        for (int f : out_frames) {
            char name[64];
            std::snprintf(name, sizeof name, "/frame-%04d.png", f);
            std::string path = std::string(o.out) + name;
            if (f > 0) o.shots.push_back({f, path, path + " (--out " + o.out + ")"});
        }
        if (!outputs_apart(o)) return EXIT_USAGE;
        // The folder is made once the run is sure to start, so a refused run leaves none.
        if (int rc = plat_output_folder_check(o.out, &out_folder_missing); rc != 0) return refuse_out(o.out, rc);
    }
    // A path that could never take a picture (a folder, a named pipe, a device, a missing
    // folder) is refused before the run rather than at its frame. A new name in --out's
    // folder still to be made passes: the run makes the folder before it writes, and the
    // folder's own check has answered for it.
    const char* folder_to_be = out_folder_missing ? o.out : nullptr;
    plat_output_folders seen;
    for (const shot& s : o.shots)
        if (!options_screenshot_usable("rova", {s.path, s.asked}, folder_to_be, &seen)) return EXIT_SHOT;
    uint32_t shot_frame = 0;
    for (int i = 0; const char* path = script_shot_line(i, &shot_frame); i++)
        if (!options_screenshot_usable("rova", {path, script_shot(shot_frame, path)}, folder_to_be, &seen))
            return EXIT_SHOT;
    // A picture asked for after the last frame would silently never be taken.
    if (last) {
        for (const shot& s : o.shots) {
            if (s.frame > last) {
                std::fprintf(stderr, "rova: --shot %d:%s is after the last frame, %d\n", s.frame, s.path.c_str(), last);
                return EXIT_USAGE;
            }
        }
        if (uint32_t shot_frame = script_last_shot_frame(); shot_frame > uint32_t(last)) {
            std::fprintf(stderr, "rova: script %s has a shot at frame %u, after the last frame, %d\n",
                         system_host.script, shot_frame, last);
            return EXIT_USAGE;
        }
    }
    // The sound file is only checked here: it is made, or the file there written over, once
    // the run is sure to start, so a run refused for its cartridge leaves it as it was.
    if (o.wav && !options_sound_file_usable("rova", o.wav, folder_to_be)) return EXIT_WAV;

    run_report report;
    report.headless = headless;
    limits = run_limits{&report, &o.shots, typed_shots, frames, o.max_frames};
    system_last_writes = poweroff_shutdown_hook(&system_last_writes_arg);
    poweroff_set_shutdown_hook(run_last_writes, nullptr);

    // A cartridge named on the command line starts at once; one that does not load ends
    // the run before the menus show.
    host_cartridge cart;
    if (o.cartridge) {
        uint32_t errors = emu_error_count();
        // A file that does not load has said so with its reason; a machine whose reset
        // reported an error (no memory for its RAM) is not run either.
        bool loaded = host_cartridge_load(o.cartridge, &cart) == 0;
        if (!loaded || emu_error_count() != errors) {
            if (cart.rom) host_cartridge_free(&cart);
            if (loaded) gui_show_error("Failed to load rom!");
            switch_off(report, EXIT_LOAD);
        }
    }
    if (out_folder_missing) {
        if (int rc = plat_make_folder(o.out); rc != 0) {
            if (cart.rom) host_cartridge_free(&cart);
            switch_off(report, refuse_out(o.out, rc));
        }
    }
    if (o.wav) {
        if (audio_wav_open(o.wav) != 0) {
            std::fprintf(stderr, "rova: the sound file %s cannot be written\n", o.wav);
            if (cart.rom) host_cartridge_free(&cart);
            switch_off(report, EXIT_WAV);
        }
        report.wav = o.wav;
    }

    gui_apply_screen_position();
    gui_create_screens();
    gui_set_frame_hook(menu_frame_hook);
    int fade = 0;
    if (o.cartridge) {
        if (!play(cart.rom, o.cartridge, headless)) report.game_stopped = true;
        host_cartridge_free(&cart);
        fade = 1;
    } else {
        gui_show_loading();
        gui_close_box();
    }
    for (;;) {
        romImage* rom = gui_run_menus(fade);
        fade = 0;
        if (!rom || !rom->isLoaded()) {
            if (rom && rom->failure() && rom->failure()[0]) std::fprintf(stderr, "rova: %s\n", rom->failure());
            delete rom;
            gui_show_error("Failed to load rom!");
            continue;
        }
        if (!play(rom, "chosen in the ROM browser", headless)) report.game_stopped = true;
        delete rom;
        fade = 1;
    }
}
