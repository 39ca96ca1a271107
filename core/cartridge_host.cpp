/*
 * Turns one of three sources into a host_cartridge: the built-in demo when no path is given, the
 * CD/DVD device when the host file lies under the storage root's cdfs folder, or else a host file
 * read whole into memory. Each source becomes an I/O device that a romImage reads through.
 * host_cartridge_free deletes the ROM image, then the device, then the buffer, and resets the
 * record.
 */
#include "core/cartridge_host.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/demo_cart.h"
#include "core/romImage.h"
#include "gui/gui.h"
#include "platform/cdvd.h"
#include "platform/storage_root.h"
#include "storage/cdvdIO.h"
#include "storage/datafileIO.h"

namespace {

// Files are read whole into memory; a zip archive may hold more than its cartridge.
constexpr long MAX_FILE_BYTES = 256L << 20;

// Reads a host file whole; null with a message when it cannot.
unsigned char* read_host_file(const char* path, int* size) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) {
        std::fprintf(stderr, "cannot open %s\n", path);
        return nullptr;
    }
    long n = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) n = std::ftell(f);
    // A failed seek or ftell leaves n at -1, so an unseekable file, one over 256 MiB and a failed
    // rewind are all refused here.
    if (n < 0 || n > MAX_FILE_BYTES || std::fseek(f, 0, SEEK_SET) != 0) {
        std::fprintf(stderr, "%s cannot be read whole\n", path);
        std::fclose(f);
        return nullptr;
    }
    unsigned char* data = new (std::nothrow) unsigned char[size_t(n) + 1];
    // A short count covers both a read error and a file that shrank after its size was taken.
    if (!data || std::fread(data, 1, size_t(n), f) != size_t(n)) {
        std::fprintf(stderr, "cannot read %s\n", path);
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
    // realpath resolves links and ".." on both sides, so the prefix test below compares canonical
    // paths.
    if (!realpath(cd_dir, real_cd) || !realpath(host, real_file)) return false;
    size_t len = std::strlen(real_cd);
    // The '/' check refuses a sibling that only shares the prefix, such as /x/cdfsold/a.bin
    // against /x/cdfs; /x/cdfs/games/a.bin yields "/games/a.bin".
    if (std::strncmp(real_cd, real_file, len) != 0 || real_file[len] != '/') return false;
    n = std::snprintf(out, out_size, "%s", real_file + len);
    return n > 0 && n < int(out_size);
}

}  // namespace

int host_cartridge_load(const char* path, host_cartridge* out) {
    *out = host_cartridge{};
    char load_path[1024];
    if (!path) {
        out->device = new (std::nothrow) datafileIO(rova_demo_cart, int(rova_demo_cart_size));
        std::snprintf(load_path, sizeof load_path, "/%s", ROVA_DEMO_CART_NAME);
    } else if (cd_path(path, load_path, sizeof load_path)) {
        out->device = new (std::nothrow) cdvdIO(2048);
        out->from_cd = true;
    } else {
        int size = 0;
        out->file = read_host_file(path, &size);
        if (!out->file) return -1;
        out->device = new (std::nothrow) datafileIO(out->file, size);
        // The memory device ignores the path; the ROM image reads its extension.
        const char* base = std::strrchr(path, '/');
        std::snprintf(load_path, sizeof load_path, "/%s", base ? base + 1 : path);
    }
    // A null device and a device reporting AIO_STATUS_FAILED are both reported as out of memory.
    if (!out->device || (out->device->getStatus() & AIO_STATUS_FAILED)) {
        std::fprintf(stderr, "out of memory\n");
        // Also deletes the file buffer read above, so nothing leaks on this path.
        host_cartridge_free(out);
        return -1;
    }
    out->rom = new (std::nothrow) romImage(out->device, load_path);
    if (!out->rom || !out->rom->isLoaded()) {
        gui_show_error("Failed to load rom!");
        host_cartridge_free(out);
        return -1;
    }
    // The drive is stopped only after the ROM image has been read from the disc.
    if (out->from_cd) CDVD_Stop();
    return 0;
}

void host_cartridge_free(host_cartridge* cart) {
    delete cart->rom;
    delete cart->device;
    delete[] cart->file;
    *cart = host_cartridge{};
}
