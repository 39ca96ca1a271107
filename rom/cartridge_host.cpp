#include "rom/cartridge_host.h"

#include "base/emu.h"
#include "host/host_file.h"
#include "host/regular_file.h"
#include "platform/cdvd.h"
#include "rom/demo_cart.h"
#include "rom/romImage.h"
#include "storage/cdvdIO.h"
#include "storage/datafileIO.h"

#include <cstdio>
#include <cstring>
#include <new>

// Files are read whole into memory; a zip archive may hold more than its cartridge.
constexpr size_t MAX_FILE_BYTES = size_t(256) << 20;

namespace {

bool openable(const char* path) {
    // A pipe or a device would block a read, or never end one; whatever the path is, it
    // is refused before anything reads from it, the CD folder's files too.
    const char* kind = nullptr;
    int fd = plat_open_regular(path, &kind);
    if (fd < 0) {
        char why[160];
        plat_open_failure(fd, kind, why, sizeof why);
        emu_show_error("Failed to load rom!");
        std::fprintf(stderr, "cannot open %s: %s\n", path, why);
        return false;
    }
    plat_close_file(fd);
    return true;
}

}  // namespace

int host_cartridge_load(const char* path, host_cartridge* out) {
    *out = host_cartridge{};
    char load_path[1024];
    if (!path) {
        out->device = new (std::nothrow) datafileIO(rova_demo_cart, int(rova_demo_cart_size));
        std::snprintf(load_path, sizeof load_path, "/%s", ROVA_DEMO_CART_NAME);
    } else if (!openable(path)) {
        return -1;
    } else if (plat_storage_cd_path(path, load_path, sizeof load_path)) {
        out->device = new (std::nothrow) cdvdIO(2048);
        out->from_cd = true;
    } else {
        int size = 0;
        out->file = plat_read_host_file(path, MAX_FILE_BYTES, &size);
        if (!out->file) {
            emu_show_error("Failed to load rom!");
            return -1;
        }
        out->device = new (std::nothrow) datafileIO(out->file, size);
        // The memory device ignores the path; the ROM image reads its extension.
        const char* base = std::strrchr(path, '/');
        std::snprintf(load_path, sizeof load_path, "/%s", base ? base + 1 : path);
    }
    if (!out->device || (out->device->getStatus() & AIO_STATUS_FAILED)) {
        emu_show_error("Failed to load rom!");
        std::fprintf(stderr, "out of memory\n");
        host_cartridge_free(out);
        return -1;
    }
    out->rom = new (std::nothrow) romImage(out->device, load_path);
    if (!out->rom || !out->rom->isLoaded()) {
        emu_show_error("Failed to load rom!");
        if (out->rom && out->rom->failure()[0])
            std::fprintf(stderr, "%s: %s\n", path ? path : ROVA_DEMO_CART_NAME, out->rom->failure());
        host_cartridge_free(out);
        return -1;
    }
    if (out->from_cd) CDVD_Stop();
    return 0;
}

void host_cartridge_free(host_cartridge* cart) {
    delete cart->rom;
    delete cart->device;
    delete[] cart->file;
    *cart = host_cartridge{};
}
