/*
 * Reads the loaded ROM's header at 0x100-0x1FF into cart_header, sets up battery RAM from its "RA"
 * block, and derives the region and pad types from it. emu_read_cart_header needs rom_data and
 * rom_size already set, and it replaces any earlier battery RAM. emu_select_region and
 * emu_set_pad_types then read cart_header, rom_data and system_config.
 */
#include "machine/machine.h"

#include <cstdlib>
#include <cstring>

#include "base/byteorder.h"
#include "base/emu.h"
#include "base/runtime.h"
#include "machine/io.h"

cart_header_t cart_header;
sram_state_t sram_state;
uint8_t* rom_data;
uint32_t rom_size;

namespace {

// '0', lower-case letters and any other byte all give 0; 'A' gives 10.
int hex_digit(uint8_t c) {
    if (c >= '1' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

// Sets up the battery RAM from the header at 0x1B0. The range is outside input: it is
// taken only when it is ordered, lies below the I/O area and is at most 64 KB.
void setup_sram(const uint8_t* rom) {
    emu_free_sram();
    // Without this marker the game gets no battery RAM, and the buffer freed above stays freed.
    if (rom[0x1B0] != 'R' || rom[0x1B1] != 'A') return;
    uint32_t start = read_be32(rom + 0x1B4);
    uint32_t end = read_be32(rom + 0x1B8);
    // An empty range means no battery RAM.
    if (start == end) return;
    if (start > end || start >= SRAM_LIMIT || end >= SRAM_LIMIT) {
        emu_log_warn("battery RAM range %06X-%06X refused", start, end);
        return;
    }
    // The header names the last byte; the stored end lies after it and is even.
    start &= ~1u;
    end = (end & 1) ? end + 1 : end + 2;
    uint32_t size = end - start;
    if (size > SRAM_MAX_SIZE) {
        emu_log_warn("battery RAM of %u bytes refused", size);
        return;
    }
    // Rounded up to a multiple of 16, which aligned_alloc requires of the size; the head and tail
    // margins are filled with SRAM_FILL like the data.
    size_t total = (SRAM_HEAD + size + SRAM_TAIL + 15) & ~size_t(15);
    uint8_t* buffer = static_cast<uint8_t*>(std::aligned_alloc(16, total));
    if (!buffer) {
        emu_log_warn("no memory for %u bytes of battery RAM", size);
        return;
    }
    std::memset(buffer, SRAM_FILL, total);
    sram_state.buffer = buffer;
    sram_state.data = buffer + SRAM_HEAD;
    sram_state.start = start;
    sram_state.end = end;
    sram_state.size = size;
    // Battery RAM above the ROM is visible from the start; inside the ROM's range the
    // game switches it in through 0xA130F1.
    sram_state.mapped = start >= rom_size;
}

}  // namespace

void emu_free_sram() {
    std::free(sram_state.buffer);
    sram_state.buffer = nullptr;
    sram_state.data = nullptr;
    sram_state.start = sram_state.end = sram_state.size = 0;
    sram_state.mapped = 0;
}

// Capitalises each word and lower-cases its other letters, collapses spaces, drops leading and
// trailing spaces and bytes outside printable ASCII, and stops at a zero byte; "SONIC  THE"
// becomes "Sonic The". dst needs n + 1 bytes.
void emu_tidy_header_text(char* dst, const char* src, int n) {
    bool in_word = false;
    int out = 0;
    for (int i = 0; i < n; i++) {
        unsigned char c = static_cast<unsigned char>(src[i]);
        if (c == 0) break;
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
            char lower = char(c | 0x20);
            dst[out++] = in_word ? lower : char(lower - 0x20);
            in_word = true;
        } else if (c == ' ') {
            if (in_word) dst[out++] = ' ';
            in_word = false;
        } else if (c > 0x20 && c < 0x7F) {
            dst[out++] = char(c);
            in_word = false;
        }
    }
    if (out > 0 && dst[out - 1] == ' ') out--;
    dst[out] = 0;
}

uint16_t emu_checksum(const uint8_t* data, int32_t length) {
    // An odd length loses its last byte.
    if (length & 1) {
        length--;
        emu_log_warn("checksum routines given odd length (%d)", length);
    }
    uint16_t sum = 0;
    // Sums big-endian 16-bit words modulo 65536.
    for (int32_t i = 0; i + 1 < length; i += 2) sum = uint16_t(sum + (data[i] << 8 | data[i + 1]));
    return sum;
}

void emu_read_cart_header() {
    const uint8_t* rom = rom_data;
    const char* text = reinterpret_cast<const char*>(rom);
    cart_header_t& h = cart_header;
    std::memset(&h, 0, sizeof h);

    emu_tidy_header_text(h.console_name, text + 0x100, 16);
    emu_tidy_header_text(h.maker, text + 0x110, 16);
    emu_tidy_header_text(h.name_domestic, text + 0x120, 48);
    emu_tidy_header_text(h.name_overseas, text + 0x150, 48);
    // type stays 0 unless the bytes at 0x180 are "GM" (1) or "AI" (2).
    if ((rom[0x180] == 'G' && rom[0x181] == 'M')) h.type = 1;
    else if (rom[0x180] == 'A' && rom[0x181] == 'I') h.type = 2;
    emu_tidy_header_text(h.serial, text + 0x182, 12);
    h.checksum = emu_checksum(rom + 0x200, int32_t(rom_size - 0x200));
    emu_tidy_header_text(h.memo, text + 0x1C8, 28);

    int letters = 0;
    // Each of the 16 bytes may set a region flag; country keeps every byte that is neither zero
    // nor a space.
    for (int i = 0x1F0; i < 0x200; i++) {
        uint8_t c = rom[i];
        if (c == 'J' || c == '1') h.japan = 1;
        if (c == 'U' || c == '4' || c == '5') h.usa = 1;
        if (c == 'E' || c == '8') h.europe = 1;
        if (c != 0 && c != ' ') h.country[letters++] = char(c);
    }
    h.country[letters] = 0;
    // Only the first byte at 0x1F0 is read as a hex digit.
    h.country_digit = uint8_t(hex_digit(rom[0x1F0]));

    setup_sram(rom);
    // Every newly read cartridge starts with its battery RAM writable.
    sram_state.write_protect = 0;
}

void emu_select_region() {
    const settings_record& s = system_config.settings;
    const cart_header_t& h = cart_header;
    // A fixed region is used as set, whatever the cartridge says.
    if (!s.region_auto) {
        emu_region = s.region;
        return;
    }
    // The preferred region is kept when the cartridge supports it; otherwise USA, Japan and Europe
    // are tried in that order. With preference 3 and only the USA and Japan flags set, the region
    // becomes 2; with no flag set, emu_region is left unchanged.
    if ((s.default_region == 2 && h.usa) || (s.default_region == 3 && h.europe) ||
        (s.default_region == 0 && h.japan)) {
        emu_region = s.default_region;
        return;
    }
    if (h.usa) emu_region = 2;
    else if (h.japan) emu_region = 0;
    else if (h.europe) emu_region = 3;
}

void emu_set_pad_types() {
    io_six_button = 0;
    io_four_way = 0;
    // Scans 0x190-0x19F, never past the ROM's end; '6' marks six-button pads and '4' marks
    // four-way play, which counts only when a multitap is present.
    for (uint32_t i = 0x190; i < 0x1A0 && i < rom_size; i++) {
        if (rom_data[i] == '6') io_six_button = 1;
        if (rom_data[i] == '4' && system_config.multitap) io_four_way = 1;
    }
}
