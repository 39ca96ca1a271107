/*
 * Loads a cartridge image through an abstractIO device, checks it and resets the machine on it.
 * The constructor accepts only names ending .bin, .smd or .zip, reads the file whole or the first
 * ROM member of a zip, then check() de-interleaves interleaved images, publishes the block through
 * the globals rom_data and rom_size, reads the header, picks the region and resets. Only then is
 * the savedState slot made; loaded becomes 1 only when every step succeeds, and each failure
 * leaves a reason in why. The destructor clears the globals only while they still point at its
 * block.
 */
#include "rom/romImage.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <strings.h>

#include "base/emu.h"
#include "base/runtime.h"
#include "display/display.h"
#include "machine/io.h"
#include "machine/machine.h"
#include "storage/abstractIO.h"
#include "storage/savedState.h"
#include "storage/zip.h"

romImage* emu_rom = nullptr;

namespace {

// A ROM block of `size` bytes, 64-byte aligned, with zeroed spare bytes after it.
uint8_t* rom_alloc(uint32_t size) {
    // aligned_alloc wants a size that is a multiple of the alignment, so size plus spare is
    // rounded up: 1000 becomes 1024. Everything from size to the end is zeroed.
    size_t bytes = (size_t(size) + ROM_SPARE_BYTES + 63) & ~size_t(63);
    uint8_t* p = static_cast<uint8_t*>(std::aligned_alloc(64, bytes));
    if (p) std::memset(p + size, 0, bytes - size);
    return p;
}

bool has_rom_extension(const char* name) {
    const char* dot = std::strrchr(name, '.');
    // Only the last dot counts, in any case: "A.BIN" passes, "a.bin.zip" does not.
    return dot && (strcasecmp(dot, ".bin") == 0 || strcasecmp(dot, ".smd") == 0);
}

// The compression methods a zip member may name, for the reason a member is refused.
const char* zip_method_name(uint32_t method) {
    switch (method) {
    case 0: return "stored";
    case 1: return "shrunk";
    case 2: case 3: case 4: case 5: return "reduced";
    case 6: return "imploded";
    case 7: return "tokenized";
    case 8: return "deflated";
    case 9: return "deflate64";
    case 10: return "PKWARE imploded";
    case 12: return "bzip2";
    case 14: return "LZMA";
    case 19: return "LZ77";
    case 93: return "Zstandard";
    case 95: return "xz";
    case 96: return "JPEG";
    case 97: return "WavPack";
    case 98: return "PPMd";
    case 99: return "AES-encrypted";
    default: return "unknown";
    }
}

// General-purpose flag bit 0: the member's data is encrypted.
constexpr uint32_t ZIP_FLAG_ENCRYPTED = 1;

}  // namespace

romImage::romImage(abstractIO* device, const char* path)
    : state(nullptr), data(nullptr), size(0), loaded(0), why{} {
    // One rule for every way a file is chosen: a cartridge's name ends in .bin, .smd or
    // .zip, in any letter case, which is also what the ROM browser lists.
    const char* file_name = std::strrchr(path, '/');
    // The dot is searched only in the last path component, so a dot in a folder name such as
    // "/a.b/game" does not count.
    const char* dot = std::strrchr(file_name ? file_name : path, '.');
    if (!dot) {
        setFailure("the name has no extension; cartridges are .bin, .smd or .zip files "
                   "(plain or interleaved images, or zip archives holding one)");
        return;
    }
    if (!has_rom_extension(dot) && strcasecmp(dot, ".zip") != 0) {
        // %.16s bounds how much of an odd extension goes into the reason.
        setFailure("the name ends in %.16s; cartridges are .bin, .smd or .zip files "
                   "(plain or interleaved images, or zip archives holding one)", dot);
        return;
    }
    if (strcasecmp(dot, ".zip") == 0) loadZip(device, path);
    else loadFile(device, path);
    // A failed load has already set why and left data null, so loaded stays 0.
    if (!data) return;
    // check() has set why and cleared the globals; data stays allocated until the destructor frees
    // it.
    if (check() != 0) return;

    // The slot is named after the file (the archive for a zip), without its extension.
    const char* slash = std::strrchr(path, '/');
    char game[64];
    // "/roms/Sonic.bin" gives the slot "Sonic"; names are cut at 63 characters, and only the last
    // dot is removed, so "a.b.zip" gives "a.b".
    size_t n = strnlen(slash ? slash + 1 : path, sizeof game - 1);
    std::memcpy(game, slash ? slash + 1 : path, n);
    game[n] = 0;
    if (char* last_dot = std::strrchr(game, '.')) *last_dot = 0;
    state = new (std::nothrow) savedState(game, cart_header.checksum);
    if (!state) {
        // The in-game menu and the battery saves need the slot: no slot, no game.
        emu_show_error("Out of memory!");
        loaded = 0;
        // check() published these; they are cleared so nothing runs from an image without a slot.
        rom_data = nullptr;
        rom_size = 0;
    }
}

romImage::~romImage() {
    // Only this image's own block is unpublished, so freeing an older image leaves a newer one's
    // globals alone.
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

void romImage::setFailure(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(why, sizeof why, fmt, args);
    va_end(args);
}

void romImage::loadFile(abstractIO* device, const char* path) {
    int fd = device->open(path, AIO_READ);
    if (fd < 0) {
        setFailure("the file cannot be opened (device error %d)", fd);
        return;
    }
    // Whence 2 and 0 seek to the end and the start; a rewind that does not land at 0 fails with
    // code 0 in the reason.
    int end = device->lseek(fd, 0, 2);
    if (end < 0 || device->lseek(fd, 0, 0) != 0) {
        setFailure("the file's size cannot be read (device error %d)", end < 0 ? end : 0);
        device->close(fd);
        return;
    }
    if (uint32_t(end) > ROM_MAX_FILE_BYTES) {
        emu_show_error("File is too large");
        setFailure("%d bytes; the limit is %u bytes (16 MB of ROM and a 512-byte header)", end,
                   unsigned(ROM_MAX_FILE_BYTES));
        device->close(fd);
        return;
    }
    data = rom_alloc(uint32_t(end));
    if (!data) {
        emu_log_warn("Failed to allocate memory for rom!\n");
        setFailure("no memory for %d bytes", end);
        device->close(fd);
        return;
    }
    int got = device->read(fd, data, end);
    // A short read fails the load and data is set back to null so the constructor stops.
    if (got != end) {
        setFailure("read %d of %d bytes", got, end);
        std::free(data);
        data = nullptr;
        device->close(fd);
        return;
    }
    device->close(fd);
    // size is set only after the whole file is in memory.
    size = uint32_t(end);
}

void romImage::loadZip(abstractIO* device, const char* path) {
    // The zip reader reads through the current device; it is cleared again on every way out.
    aio_set_current(device);
    unzFile zip = unzOpen(path);
    if (!zip) {
        setFailure("not a zip archive that can be read: it is truncated, damaged or not a zip at all");
        aio_set_current(nullptr);
        return;
    }

    char member[128];
    unz_file_info info;
    bool found = false;
    int walk = ZIP_OK;
    // Walks the directory in order and stops at the first member named .bin or .smd, ignoring
    // later ones; a member whose information cannot be read is skipped like any other.
    for (walk = unzGoToFirstFile(zip); walk == ZIP_OK && !found; ) {
        if (unzGetCurrentFileInfo(zip, &info, member, sizeof member, nullptr, 0, nullptr, 0) == ZIP_OK &&
            has_rom_extension(member)) {
            found = true;
        } else {
            walk = unzGoToNextFile(zip);
        }
    }
    if (!found) {
        // The walk ends with ZIP_END_OF_LIST only after every member was seen; any other code
        // means it stopped on an error.
        if (walk == ZIP_END_OF_LIST)
            setFailure("the archive holds no .bin or .smd member");
        else
            setFailure("the archive's directory is damaged (zip error %d)", walk);
    }

    // The size is the archive's claim: it is checked before anything is allocated.
    if (found && info.uncompressed_size > ROM_MAX_FILE_BYTES) {
        emu_show_error("File is too large");
        setFailure("member %s holds %u bytes; the limit is %u bytes (16 MB of ROM and a 512-byte header)", member,
                   unsigned(info.uncompressed_size), unsigned(ROM_MAX_FILE_BYTES));
        found = false;
    }
    // The reader does not decrypt: what it would read is the cipher text.
    if (found && (info.flags & ZIP_FLAG_ENCRYPTED)) {
        setFailure("member %s is encrypted; only unencrypted archives can be read", member);
        found = false;
    }
    if (found) {
        uint32_t bytes = info.uncompressed_size;
        uint32_t method = info.method;
        data = rom_alloc(bytes);
        if (!data) {
            emu_log_warn("Failed to allocate memory for rom!\n");
            setFailure("no memory for member %s (%u bytes)", member, unsigned(bytes));
        } else {
            // The member is found again by name and its size read again; a size other than the one
            // allocated for counts as a damaged archive, so the read never exceeds the buffer.
            int rc = unzLocateFile(zip, member, 1);
            if (rc == ZIP_OK) rc = unzGetCurrentFileInfo(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0);
            if (rc == ZIP_OK && info.uncompressed_size != bytes) rc = ZIP_ERR_BAD_ARCHIVE;
            if (rc == ZIP_OK) rc = unzOpenCurrentFile(zip);
            int got = 0, closed = ZIP_OK;
            if (rc == ZIP_OK) {
                got = unzReadCurrentFile(zip, data, int(bytes));
                closed = unzCloseCurrentFile(zip);
            }
            // A CRC mismatch is only reported by the close, after the whole member was read.
            bool ok = rc == ZIP_OK && got == int(bytes) && closed != ZIP_ERR_CRC;
            if (ok) {
                size = bytes;
            } else {
                // The reader takes only some methods; name that first, as a damaged
                // member is the likelier reading otherwise.
                if (rc == ZIP_ERR_UNSUPPORTED || (rc == ZIP_ERR_BAD_ARCHIVE && method > 8))
                    setFailure("member %s is compressed with method %u (%s), which cannot be read", member,
                               unsigned(method), zip_method_name(method));
                else if (rc != ZIP_OK)
                    setFailure("member %s cannot be opened (zip error %d)", member, rc);
                else if (got < 0)
                    setFailure("member %s is damaged (zip error %d)", member, got);
                else if (got != int(bytes))
                    setFailure("member %s ends early: %d of %u bytes", member, got, unsigned(bytes));
                else
                    setFailure("member %s is damaged: its CRC-32 does not match", member);
                std::free(data);
                data = nullptr;
            }
        }
    }
    unzClose(zip);
    aio_set_current(nullptr);
}

// With the 512-byte header, file offsets 0x280 and 0x2280 are src[0x80] and src[8192+0x80] of the
// first block, which de-interleave to bytes 0x101 and 0x100; the size tests keep each index inside
// the image.
bool romImage::isInterleaved(const uint8_t* image, uint32_t size) {
    if (size >= 11 && image[8] == 0xAA && image[9] == 0xBB && image[10] == 0x06) return true;
    // The header's "SEGA" split into its odd and even bytes.
    return size >= 0x2282 && image[0x280] == 'E' && image[0x281] == 'A' && image[0x2280] == 'S' &&
           image[0x2281] == 'G';
}

int romImage::check() {
    // Published first so the header reads and reset below see the image; fail() withdraws them
    // again.
    rom_data = data;
    rom_size = size;
    auto fail = [](const char* text) {
        rom_data = nullptr;
        rom_size = 0;
        if (text) emu_show_error(text);
        return -1;
    };
    if (size < 512) {
        setFailure("%u bytes; an image holds at least its 512-byte header", unsigned(size));
        return fail("File is too small");
    }

    if (isInterleaved(data, size)) {
        // 512 + 2×16384 = 33280 bytes gives 2 blocks; 33000 gives 1 block but 16896 ≠ 33000, and
        // 600 gives 0, so both are corrupt.
        uint32_t blocks = (size - ROM_INTERLEAVE_HEADER) / ROM_INTERLEAVE_BLOCK;
        if (blocks == 0 || blocks * ROM_INTERLEAVE_BLOCK + ROM_INTERLEAVE_HEADER != size) {
            setFailure("an interleaved image of %u bytes; it must be a 512-byte header and whole "
                       "16384-byte blocks", unsigned(size));
            return fail("Image is corrupt.");
        }
        // The new block omits the header and gets its own zeroed spare bytes.
        uint8_t* plain = rom_alloc(blocks * ROM_INTERLEAVE_BLOCK);
        if (!plain) return fail("Out of memory!");
        constexpr uint32_t half = ROM_INTERLEAVE_BLOCK / 2;
        for (uint32_t b = 0; b < blocks; b++) {
            const uint8_t* src = data + ROM_INTERLEAVE_HEADER + b * ROM_INTERLEAVE_BLOCK;
            uint8_t* dst = plain + b * ROM_INTERLEAVE_BLOCK;
            // The first half holds the block's odd bytes, the second its even bytes.
            for (uint32_t j = 0; j < half; j++) {
                // dst[0] comes from src[8192] and dst[1] from src[0].
                dst[2 * j] = src[half + j];
                dst[2 * j + 1] = src[j];
            }
        }
        std::free(data);
        data = plain;
        // Dropping the header leaves whole blocks; the globals are republished because data moved.
        size -= ROM_INTERLEAVE_HEADER;
        rom_data = data;
        rom_size = size;
    }

    emu_read_cart_header();
    emu_set_pad_types();

    emu_select_region();
    // Only in multimode TV does the region change the emulated video mode; regions other than 0, 2
    // and 3 keep the current one.
    if (system_config.settings.multimode_tv) {
        if (emu_region == 0 || emu_region == 2) system_set_emu_video_mode(2);
        else if (emu_region == 3) system_set_emu_video_mode(3);
        display_set_emulation_mode();
    }

    // A module that fails while the machine resets leaves a machine that cannot run.
    uint32_t errors = emu_error_count();
    emu_reset();
    if (emu_error_count() != errors) return fail(nullptr);

    uint16_t computed = cart_header.checksum;
    // The image's big-endian checksum field is made to match cart_header.checksum: 0x1234 writes
    // 0x12 at 0x18E and 0x34 at 0x18F.
    if ((data[0x18E] << 8 | data[0x18F]) != computed) {
        data[0x18E] = uint8_t(computed >> 8);
        data[0x18F] = uint8_t(computed);
    }
    // The only place loaded becomes 1, after every check and the reset succeeded.
    loaded = 1;
    return 0;
}
