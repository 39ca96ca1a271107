/*
 * Loads a cartridge image, either from a raw file or from the first .bin/.smd member of a zip.
 * check() then de-interleaves the image when needed, publishes it through rom_data and rom_size,
 * and reads the header. After that it picks the region and video mode, resets the machine and
 * patches the stored checksum. Only a successful load gets a savedState slot.
 */
#include "core/romImage.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <strings.h>

#include "core/emu.h"
#include "core/system.h"
#include "display/display.h"
#include "cpu68k/io.h"
#include "gui/gui.h"
#include "storage/abstractIO.h"
#include "storage/savedState.h"
#include "storage/zip.h"

namespace {

// A ROM block of `size` bytes, 64-byte aligned, with zeroed spare bytes after it.
uint8_t* rom_alloc(uint32_t size) {
    // Size plus spare bytes is rounded up to a multiple of 64, because aligned_alloc takes a size
    // that is a multiple of the alignment.
    size_t bytes = (size_t(size) + ROM_SPARE_BYTES + 63) & ~size_t(63);
    uint8_t* p = static_cast<uint8_t*>(std::aligned_alloc(64, bytes));
    // Everything past the image is zeroed, the padding included, so reads beyond the last byte see
    // zeros.
    if (p) std::memset(p + size, 0, bytes - size);
    return p;
}

bool has_rom_extension(const char* name) {
    const char* dot = std::strrchr(name, '.');
    return dot && (strcasecmp(dot, ".bin") == 0 || strcasecmp(dot, ".smd") == 0);
}

void too_large() {
    gui_show_error("File is too large");
}

}  // namespace

romImage::romImage(abstractIO* device, const char* path) : state(nullptr), data(nullptr), size(0), loaded(0) {
    const char* dot = std::strrchr(path, '.');
    // With no dot in the path nothing is loaded, and data stays null.
    if (!dot) return;
    if (strcasecmp(dot, ".zip") == 0) loadZip(device, path);
    else loadFile(device, path);
    if (!data) return;
    // check() has already withdrawn rom_data on failure; state then stays null.
    if (check() != 0) return;

    // The slot is named after the file (the archive for a zip), without its extension.
    const char* slash = std::strrchr(path, '/');
    char game[64];
    // At most 63 characters are kept, so the name stays terminated and a longer one is cut.
    size_t n = strnlen(slash ? slash + 1 : path, sizeof game - 1);
    std::memcpy(game, slash ? slash + 1 : path, n);
    game[n] = 0;
    // Only the last dot is cut: "a.b.bin" becomes "a.b".
    if (char* last_dot = std::strrchr(game, '.')) *last_dot = 0;
    state = new (std::nothrow) savedState(game, cart_header.checksum);
    if (!state) {
        // The in-game menu and the battery saves need the slot: no slot, no game.
        gui_show_error("Out of memory!");
        loaded = 0;
        rom_data = nullptr;
        rom_size = 0;
    }
}

romImage::~romImage() {
    // The shared pointer is cleared only when it still refers to this block, so another image that
    // has published its own data keeps it.
    if (data && rom_data == data) {
        rom_data = nullptr;
        rom_size = 0;
    }
    std::free(data);
    delete state;
}

int romImage::isLoaded() {
    return loaded;
}

void romImage::loadFile(abstractIO* device, const char* path) {
    int fd = device->open(path, AIO_READ);
    if (fd < 0) return;
    // The offset of a seek to the end is taken as the size, and the file must then be back at
    // offset 0 before the read.
    int end = device->lseek(fd, 0, 2);
    if (end < 0 || device->lseek(fd, 0, 0) != 0) {
        device->close(fd);
        return;
    }
    if (uint32_t(end) > ROM_MAX_FILE_BYTES) {
        too_large();
        device->close(fd);
        return;
    }
    data = rom_alloc(uint32_t(end));
    if (!data) {
        std::printf("Failed to allocate memory for rom!\n");
        std::fflush(stdout);
        device->close(fd);
        return;
    }
    if (device->read(fd, data, end) != end) {
        std::free(data);
        data = nullptr;
        device->close(fd);
        return;
    }
    device->close(fd);
    size = uint32_t(end);
}

void romImage::loadZip(abstractIO* device, const char* path) {
    // The archive reader works through this device until the end of the function, and it is unset
    // on both exits.
    aio_set_current(device);
    unzFile zip = unzOpen(path);
    if (!zip) {
        aio_set_current(nullptr);
        return;
    }

    char member[128];
    unz_file_info info;
    bool found = false;
    // The walk stops at the first member named .bin or .smd in any case; a walk that ends or errs
    // leaves found false.
    for (int rc = unzGoToFirstFile(zip); rc == ZIP_OK && !found; ) {
        if (unzGetCurrentFileInfo(zip, &info, member, sizeof member, nullptr, 0, nullptr, 0) == ZIP_OK &&
            has_rom_extension(member)) {
            found = true;
        } else {
            rc = unzGoToNextFile(zip);
        }
    }

    // The size is the archive's claim: it is checked before anything is allocated.
    if (found && info.uncompressed_size > ROM_MAX_FILE_BYTES) {
        too_large();
        found = false;
    }
    if (found) {
        uint32_t bytes = info.uncompressed_size;
        data = rom_alloc(bytes);
        if (!data) {
            std::printf("Failed to allocate memory for rom!\n");
            std::fflush(stdout);
        } else {
            // The member is located again and its size re-read; a size other than the one the
            // block was sized for fails the load.
            bool ok = unzLocateFile(zip, member, 1) == ZIP_OK &&
                      unzGetCurrentFileInfo(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) == ZIP_OK &&
                      info.uncompressed_size == bytes && unzOpenCurrentFile(zip) == ZIP_OK;
            if (ok) {
                int got = unzReadCurrentFile(zip, data, int(bytes));
                int closed = unzCloseCurrentFile(zip);
                // A CRC error reported at close fails the load even when every byte was read.
                ok = got == int(bytes) && closed != ZIP_ERR_CRC;
            }
            if (ok) {
                size = bytes;
            } else {
                std::free(data);
                data = nullptr;
            }
        }
    }
    unzClose(zip);
    aio_set_current(nullptr);
}

bool romImage::isInterleaved(const uint8_t* image, uint32_t size) {
    if (size >= 11 && image[8] == 0xAA && image[9] == 0xBB && image[10] == 0x06) return true;
    // The header's "SEGA" split into its odd and even bytes.
    return size >= 0x2282 && image[0x280] == 'E' && image[0x281] == 'A' && image[0x2280] == 'S' &&
           image[0x2281] == 'G';
}

int romImage::check() {
    // Publishing first lets fail undo it on every failure path.
    rom_data = data;
    rom_size = size;
    auto fail = [](const char* text) {
        rom_data = nullptr;
        rom_size = 0;
        if (text) gui_show_error(text);
        return -1;
    };
    if (size < 512) return fail("File is too small");

    if (isInterleaved(data, size)) {
        // After the header, the rest must be a whole, non-zero number of blocks; a header plus 2.5
        // blocks is refused.
        uint32_t blocks = (size - ROM_INTERLEAVE_HEADER) / ROM_INTERLEAVE_BLOCK;
        if (blocks == 0 || blocks * ROM_INTERLEAVE_BLOCK + ROM_INTERLEAVE_HEADER != size)
            return fail("Image is corrupt.");
        uint8_t* plain = rom_alloc(blocks * ROM_INTERLEAVE_BLOCK);
        if (!plain) return fail("Out of memory!");
        constexpr uint32_t half = ROM_INTERLEAVE_BLOCK / 2;
        for (uint32_t b = 0; b < blocks; b++) {
            const uint8_t* src = data + ROM_INTERLEAVE_HEADER + b * ROM_INTERLEAVE_BLOCK;
            uint8_t* dst = plain + b * ROM_INTERLEAVE_BLOCK;
            // The first half holds the block's odd bytes, the second its even bytes.
            for (uint32_t j = 0; j < half; j++) {
                // With half h, dst[0] = src[h] and dst[1] = src[0], and so on through the block.
                dst[2 * j] = src[half + j];
                dst[2 * j + 1] = src[j];
            }
        }
        std::free(data);
        data = plain;
        size -= ROM_INTERLEAVE_HEADER;
        rom_data = data;
        rom_size = size;
    }

    emu_read_cart_header();
    emu_set_pad_types();

    emu_select_region();
    if (system_config.settings.multimode_tv) {
        // Regions 0 and 2 get mode 2 and region 3 gets mode 3; any other region keeps the current
        // mode.
        if (emu_region == 0 || emu_region == 2) system_config.emu_video_mode = 2;
        else if (emu_region == 3) system_config.emu_video_mode = 3;
        display_set_emulation_mode();
    }

    // A module that fails while the machine resets leaves a machine that cannot run.
    uint32_t errors = emu_error_count();
    emu_reset();
    if (emu_error_count() != errors) return fail(nullptr);

    uint16_t computed = cart_header.checksum;
    // When the two bytes at 0x18E (high byte first) differ from cart_header.checksum, they are
    // rewritten to it.
    if ((data[0x18E] << 8 | data[0x18F]) != computed) {
        data[0x18E] = uint8_t(computed >> 8);
        data[0x18F] = uint8_t(computed);
    }
    loaded = 1;
    return 0;
}
