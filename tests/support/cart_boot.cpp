/*
 * Reads a cartridge image from a file, plugs a copy of it into the machine's ROM globals and boots
 * the machine, and unplugs it again. The copy lives in a file-level vector, so rom_data stays
 * valid until cart_eject.
 */
#include "cart_boot.h"

#include <cstdio>

#include "machine/io.h"
#include "machine/machine.h"

namespace {

std::vector<uint8_t> plugged;

}  // namespace

bool cart_image_load(const std::string& path, std::vector<uint8_t>* out) {
    out->clear();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    uint8_t chunk[16384];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) out->insert(out->end(), chunk, chunk + n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

void cart_boot(const std::vector<uint8_t>& image) {
    plugged = image;
    // Adds four zero bytes past the image that rom_size does not count.
    plugged.resize(image.size() + 4, 0);
    rom_data = plugged.data();
    rom_size = uint32_t(image.size());
    emu_init_modules();
    emu_read_cart_header();
    emu_set_pad_types();
    emu_select_region();
    emu_reset();
}

void cart_eject() {
    rom_data = nullptr;
    rom_size = 0;
    std::vector<uint8_t>().swap(plugged);
}
