/*
 * These fakes stand in for the 68000 side and the sound and log calls, and each call is recorded
 * in fake_calls, which fake_count tallies by kind. fake_reset points every 68000 byte-page slot at
 * handlers that read or write a 16 MB vector. install_flat_ram replaces the Z80 page tables with a
 * zeroed 64 KB array, reached in place or only through flat_fetch and flat_store.
 */
#include "z80_fakes.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/emu.h"
#include "cpu68k/cpu68k.h"
#include "cpu68k/mem68k.h"
#include "sound/sound.h"
#include "z80/memz80.h"

std::vector<fake_call> fake_calls;
int fake_ym_status;
std::vector<uint8_t> fake_m68k_space(0x1000000);
uint8_t flat_ram[0x10000];

int32_t cpu68k_clocks;
uint8_t* cpu68k_ram;
mem68k_fetch_byte_fn mem68k_fetch_byte_table[MEM68K_PAGES];
mem68k_store_byte_fn mem68k_store_byte_table[MEM68K_PAGES];

namespace {

uint8_t work_ram[CPU68K_RAM_BYTES];

uint8_t record_fetch(uint32_t a) {
    fake_calls.push_back({"m68k_fetch", a, 0, ""});
    // Masking to 24 bits keeps any address inside the 16 MB vector; for example, 0xFF000123
    // reaches index 0x000123.
    return fake_m68k_space[a & 0xFFFFFF];
}

void record_store(uint32_t a, uint8_t v) {
    fake_calls.push_back({"m68k_store", a, v, ""});
    fake_m68k_space[a & 0xFFFFFF] = v;
}

uint8_t flat_fetch(uint16_t a) { return flat_ram[a]; }
void flat_store(uint16_t a, uint8_t v) { flat_ram[a] = v; }

}  // namespace

void fake_reset() {
    fake_calls.clear();
    fake_ym_status = 0;
    std::fill(fake_m68k_space.begin(), fake_m68k_space.end(), 0);
    std::memset(work_ram, 0, sizeof work_ram);
    // Each reset zeroes the file-local work RAM and points cpu68k_ram at it.
    cpu68k_ram = work_ram;
    cpu68k_clocks = 0;
    for (int p = 0; p < MEM68K_PAGES; p++) {
        mem68k_fetch_byte_table[p] = record_fetch;
        mem68k_store_byte_table[p] = record_store;
    }
}

int fake_count(const std::string& what) {
    int n = 0;
    for (const fake_call& c : fake_calls) n += c.what == what;
    return n;
}

void install_flat_ram(flat_access access) {
    std::memset(flat_ram, 0, sizeof flat_ram);
    for (int p = 0; p < MEMZ80_PAGES; p++) {
        memz80_fetch_table[p] = flat_fetch;
        memz80_store_table[p] = flat_store;
        // In place, page p starts at flat_ram + p*256, so page 0x12 starts at 0x1200. With
        // handlers, no page pointer is given, and flat_fetch and flat_store are the only way to
        // flat_ram.
        uint8_t* page = access == flat_access::in_place ? flat_ram + (p << 8) : nullptr;
        memz80_set_fetch_page(p, page);
        memz80_set_store_page(p, page);
    }
}

int sound_ym2612_read(int port) {
    fake_calls.push_back({"ym_read", uint32_t(port), 0, ""});
    return fake_ym_status;
}

int sound_ym2612_write(int port, int value) {
    fake_calls.push_back({"ym_write", uint32_t(port), value, ""});
    return 0;
}

void sound_psg_write(int value) {
    fake_calls.push_back({"psg", 0, value, ""});
}

void emu_log_warn(const char* fmt, ...) {
    char text[256];
    va_list args;
    va_start(args, fmt);
    // vsnprintf truncates longer messages to 255 characters plus the terminator.
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    fake_calls.push_back({"warn", 0, 0, text});
}
