// rova: the system's entry point.
//
// Until the menus, the display and the storage devices exist, it loads one cartridge
// from a host file, decodes its header, resets the machine and walks emulated frames.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/emu.h"
#include "core/event.h"
#include "core/system.h"
#include "cpu68k/cpu68k.h"
#include "vdp/vdp.h"

#ifndef ROVA_DEFAULT_CART
#define ROVA_DEFAULT_CART "carts/demo.bin"
#endif

int main(int argc, char** argv) {
    const char* path = ROVA_DEFAULT_CART;
    int frames = 300;
    char console_region = 'U';
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) frames = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--region") == 0 && i + 1 < argc) console_region = argv[++i][0];
        else path = argv[i];
    }
    // A European console defaults to Europe, every other one to the USA.
    if (console_region != 'E') {
        system_config.settings.region = 2;
        system_config.settings.default_region = 2;
    }

    std::FILE* f = std::fopen(path, "rb");
    if (!f) {
        std::fprintf(stderr, "rova: cannot open %s\n", path);
        return 1;
    }
    std::vector<uint8_t> image;
    uint8_t chunk[16384];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) image.insert(image.end(), chunk, chunk + n);
    std::fclose(f);
    if (image.size() < 512) {
        std::fprintf(stderr, "rova: %s: File is too small\n", path);
        return 1;
    }
    image.resize(image.size() + 4, 0);
    rom_data = image.data();
    rom_size = uint32_t(image.size() - 4);

    emu_init_modules();
    emu_read_cart_header();
    emu_select_region();
    emu_reset();

    system_run_mode = RUN_MODE_EMULATING;
    emu_running = 1;
    emu_error_rearm();
    int run = 0;
    while (run < frames && emu_running && !cpu68k_halted) {
        event_run_frame();
        run++;
    }
    system_run_mode = RUN_MODE_MENUS;

    std::printf("cartridge \"%s\" (%s), region %d, checksum %04X, battery RAM %u bytes\n",
                cart_header.name_overseas, path, int(emu_region), cart_header.checksum,
                sram_state.size);
    std::printf("ran %d frames of %u lines (%d 68000 clocks each)\n", run,
                vdp_timing.lines_total, int(vdp_timing.lines_total) * vdp_timing.cpl);
    std::printf("the 68000, VDP, display, sound and pads are stand-ins: no picture or sound yet\n");
    return 0;
}
