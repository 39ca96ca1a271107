// rova-bench: loads one cartridge through the ROM image, runs it headless for a number
// of frames and prints how fast it ran.
//
//   rova-bench CARTRIDGE [--frames N] [--shot FRAME:PATH]... [--wav PATH]
//              [--script FILE] [--region E|U|J] [--renderer line|cell] [--root DIR]
//
// A cartridge inside the console's CD folder (cdfs/ under the root) is read through the
// CD/DVD device; any other file through a memory device holding it. The last line of
// the output is "frames N seconds S fps F".
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/emu.h"
#include "core/event.h"
#include "core/romImage.h"
#include "core/system.h"
#include "cpu68k/cpu68k.h"
#include "display/display.h"
#include "gui/gui.h"
#include "platform/cdvd.h"
#include "platform/fileio.h"
#include "platform/script.h"
#include "platform/storage_root.h"
#include "storage/cdvdIO.h"
#include "storage/datafileIO.h"

namespace {

// Exit statuses.
constexpr int EXIT_USAGE = 2;
constexpr int EXIT_LOAD = 3;
constexpr int EXIT_HALT = 4;
constexpr int EXIT_ERROR = 5;
constexpr int EXIT_SHOT = 6;

constexpr int MAX_SHOTS = 64;
// Files read whole into memory; a zip archive may hold more than its cartridge.
constexpr long MAX_FILE_BYTES = 256L << 20;

struct shot {
    long frame;
    const char* path;
};

struct options {
    const char* cartridge = nullptr;
    long frames = 300;
    shot shots[MAX_SHOTS];
    int shot_count = 0;
    const char* wav = nullptr;
    const char* script = nullptr;
    char region = 'U';
    int renderer = 0;
    const char* root = nullptr;
};

int usage() {
    std::fprintf(stderr,
                 "usage: rova-bench CARTRIDGE [--frames N] [--shot FRAME:PATH]... [--wav PATH]\n"
                 "                  [--script FILE] [--region E|U|J] [--renderer line|cell] [--root DIR]\n");
    return EXIT_USAGE;
}

bool parse_count(const char* text, long* out) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (!end || *end || end == text || v < 1 || v > INT_MAX) return false;
    *out = v;
    return true;
}

// 0 when the options are good, else the exit status.
int parse(int argc, char** argv, options* o) {
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        bool value = i + 1 < argc;
        if (a[0] != '-' || a[1] == 0) {
            if (o->cartridge) return usage();
            o->cartridge = a;
        } else if (!value) {
            return usage();
        } else if (std::strcmp(a, "--frames") == 0) {
            if (!parse_count(argv[++i], &o->frames)) return usage();
        } else if (std::strcmp(a, "--shot") == 0) {
            char* arg = argv[++i];
            char* colon = std::strchr(arg, ':');
            if (!colon || !colon[1] || o->shot_count == MAX_SHOTS) return usage();
            *colon = 0;
            shot& s = o->shots[o->shot_count++];
            if (!parse_count(arg, &s.frame)) return usage();
            s.path = colon + 1;
        } else if (std::strcmp(a, "--wav") == 0) {
            o->wav = argv[++i];
        } else if (std::strcmp(a, "--script") == 0) {
            o->script = argv[++i];
        } else if (std::strcmp(a, "--region") == 0) {
            const char* r = argv[++i];
            if ((r[0] != 'E' && r[0] != 'U' && r[0] != 'J') || r[1]) return usage();
            o->region = r[0];
        } else if (std::strcmp(a, "--renderer") == 0) {
            const char* r = argv[++i];
            if (std::strcmp(r, "line") == 0) o->renderer = 0;
            else if (std::strcmp(r, "cell") == 0) o->renderer = 1;
            else return usage();
        } else if (std::strcmp(a, "--root") == 0) {
            o->root = argv[++i];
        } else {
            return usage();
        }
    }
    return o->cartridge ? 0 : usage();
}

// Reads a host file whole; null with a message when it cannot.
uint8_t* read_host_file(const char* path, int* size) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) {
        std::fprintf(stderr, "rova-bench: cannot open %s\n", path);
        return nullptr;
    }
    long n = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) n = std::ftell(f);
    if (n < 0 || n > MAX_FILE_BYTES || std::fseek(f, 0, SEEK_SET) != 0) {
        std::fprintf(stderr, "rova-bench: %s cannot be read whole\n", path);
        std::fclose(f);
        return nullptr;
    }
    uint8_t* data = new (std::nothrow) uint8_t[size_t(n) + 1];
    if (!data || std::fread(data, 1, size_t(n), f) != size_t(n)) {
        std::fprintf(stderr, "rova-bench: cannot read %s\n", path);
        delete[] data;
        std::fclose(f);
        return nullptr;
    }
    std::fclose(f);
    *size = int(n);
    return data;
}

// The path of `host` on the CD/DVD when it lies in the console's CD folder.
bool cd_path(const char* host, char* out, size_t out_size) {
    char cd_dir[4096], real_cd[4096], real_file[4096];
    int n = std::snprintf(cd_dir, sizeof cd_dir, "%s/cdfs", plat_storage_root());
    if (n < 0 || n >= int(sizeof cd_dir)) return false;
    if (!realpath(cd_dir, real_cd) || !realpath(host, real_file)) return false;
    size_t len = std::strlen(real_cd);
    if (std::strncmp(real_cd, real_file, len) != 0 || real_file[len] != '/') return false;
    n = std::snprintf(out, out_size, "%s", real_file + len);
    return n > 0 && n < int(out_size);
}

int save_shot(long frame, const char* path) {
    int rc = display_save_screenshot(path);
    if (rc < 0) {
        std::fprintf(stderr, "rova-bench: screenshot of frame %ld to %s failed (%d)\n", frame, path, rc);
        return -1;
    }
    std::fprintf(stderr, "rova-bench: frame %ld saved to %s\n", frame, path);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    options o;
    int rc = parse(argc, argv, &o);
    if (rc != 0) return rc;

    if (plat_storage_set_root(o.root) < 0) std::fprintf(stderr, "rova-bench: no console folder can be named\n");
    plat_rom0_set_region(o.region);
    // A European console defaults to Europe, every other one to the USA.
    uint8_t home = o.region == 'E' ? 3 : 2;
    system_config.settings.region = home;
    system_config.settings.default_region = home;
    system_config.settings.renderer = uint8_t(o.renderer);
    if (o.wav) std::fprintf(stderr, "rova-bench: no sound is recorded yet; %s is not written\n", o.wav);
    if (o.script && script_load(o.script) != 0) {
        std::fprintf(stderr, "rova-bench: cannot use the script %s\n", o.script);
        return EXIT_USAGE;
    }

    emu_init_modules();

    char disc_path[1024];
    abstractIO* device = nullptr;
    const char* load_path = o.cartridge;
    uint8_t* file = nullptr;
    if (cd_path(o.cartridge, disc_path, sizeof disc_path)) {
        device = new (std::nothrow) cdvdIO(2048);
        load_path = disc_path;
    } else {
        int size = 0;
        file = read_host_file(o.cartridge, &size);
        if (!file) return EXIT_LOAD;
        device = new (std::nothrow) datafileIO(file, size);
    }
    if (!device || (device->getStatus() & AIO_STATUS_FAILED)) {
        std::fprintf(stderr, "rova-bench: out of memory\n");
        return EXIT_LOAD;
    }

    romImage* rom = new (std::nothrow) romImage(device, load_path);
    if (!rom || !rom->isLoaded()) {
        gui_show_error("Failed to load rom!");
        delete rom;
        delete device;
        delete[] file;
        return EXIT_LOAD;
    }
    CDVD_Stop();
    std::fprintf(stderr, "rova-bench: \"%s\" (%s, read from %s), region %d, checksum %04X\n",
                 cart_header.name_overseas, o.cartridge, file ? "memory" : "the CD", int(emu_region),
                 cart_header.checksum);

    long last = o.frames;
    if (uint32_t quit = script_quit_frame(); quit != 0 && long(quit) < last) last = long(quit);

    system_run_mode = RUN_MODE_EMULATING;
    emu_running = 1;
    emu_error_rearm();
    int status = 0;
    long run = 0;
    auto start = std::chrono::steady_clock::now();
    while (run < last) {
        if (!emu_running) {
            std::fprintf(stderr, "rova-bench: the run ended with an error after frame %ld\n", run);
            status = EXIT_ERROR;
            break;
        }
        display_update_frame_skip();
        event_run_frame();
        run++;
        if (cpu68k_halted) {
            std::fprintf(stderr, "rova-bench: the 68000 halted in frame %ld\n", run);
            status = EXIT_HALT;
            break;
        }
        for (int i = 0; i < o.shot_count; i++)
            if (o.shots[i].frame == run && save_shot(run, o.shots[i].path) != 0 && status == 0) status = EXIT_SHOT;
        for (int i = 0; const char* path = script_shot(uint32_t(run), i); i++)
            if (save_shot(run, path) != 0 && status == 0) status = EXIT_SHOT;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    system_run_mode = RUN_MODE_MENUS;
    emu_running = 0;

    delete rom;
    delete device;
    delete[] file;

    double fps = seconds > 0 ? double(run) / seconds : 0.0;
    std::printf("frames %ld seconds %.3f fps %.1f\n", run, seconds, fps);
    return status;
}
