#include "machine/mem68k_map.h"

#include <cstring>

#include "base/byteorder.h"
#include "base/emu.h"
#include "cpu68k/cpu68k.h"
#include "cpu68k/mem68k.h"
#include "machine/io.h"
#include "machine/machine.h"

// The 68000's map and the memories behind it: cartridge ROM, battery RAM and the empty
// default area with the battery-RAM control register. The work RAM's handlers belong to
// the 68000 (cpu68k/mem68k.cpp).
// The Z80 area, the control registers and the VDP ports are in mem68k_ports.cpp,
// the I/O ports in io.cpp.

namespace {

constexpr uint32_t SPAN = MEM68K_MEMPTR_BYTES;

// The ROM's last bytes with zeros behind them, so a memptr near the end of the ROM
// (or into a ROM shorter than SPAN) still has SPAN bytes to read. Taken by
// mem68k_init, which runs after every cartridge load.
uint8_t rom_tail[2 * SPAN];
uint32_t rom_tail_start;  // ROM offset of rom_tail[0]

void take_rom_tail() {
    std::memset(rom_tail, 0, sizeof rom_tail);
    uint32_t size = rom_data ? rom_size : 0;
    rom_tail_start = size > SPAN ? size - SPAN : 0;
    if (size) std::memcpy(rom_tail, rom_data + rom_tail_start, size - rom_tail_start);
}

// What the memptr handlers give for an address nothing answers: the ROM's start.
uint8_t* rom_start() { return rom_data && rom_size >= SPAN ? rom_data : rom_tail; }

// A read of n bytes of which only `left` lie inside the memory: the bytes past the
// end read 0.
uint32_t read_partial(const uint8_t* p, uint32_t left, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; i++) v = v << 8 | (uint32_t(i) < left ? p[i] : 0);
    return v;
}

// A store of n bytes of which only `left` lie inside the memory: the rest is dropped.
void write_partial(uint8_t* p, uint32_t left, uint32_t v, int n) {
    for (int i = 0; i < n && uint32_t(i) < left; i++) p[i] = uint8_t(v >> (8 * (n - 1 - i)));
}

void sram_control(uint8_t value) {
    if (value & 1) {
        // Without battery RAM there is nothing to switch in.
        if (!sram_state.mapped && sram_state.size) {
            mem68k_map_sram();
            sram_state.mapped = 1;
        }
    } else if (sram_state.mapped) {
        mem68k_build_page_tables();
        sram_state.mapped = 0;
    }
    sram_state.write_protect = (value >> 1) & 1;
}

}  // namespace

// ROM, 0x000000-0x3FFFFF. Reads past the end give 0; stores are ignored.

uint8_t* mem68k_memptr_rom(uint32_t a) {
    if (a >= rom_size) {
        emu_log_warn("%08X [MEM] Invalid memory access to ROM 0x%X", cpu68k_regs.pc, a);
        return rom_start();
    }
    uint32_t d = a - rom_tail_start;
    if (d < SPAN) return rom_tail + d;
    return rom_data + a;
}

uint8_t mem68k_fetch_rom_byte(uint32_t a) { return a < rom_size ? rom_data[a] : 0; }

uint16_t mem68k_fetch_rom_word(uint32_t a) {
    if (a >= rom_size) return 0;
    uint32_t left = rom_size - a;
    return left >= 2 ? read_be16(rom_data + a) : uint16_t(rom_data[a] << 8);
}

uint32_t mem68k_fetch_rom_long(uint32_t a) {
    if (a >= rom_size) return 0;
    uint32_t left = rom_size - a;
    return left >= 4 ? read_be32(rom_data + a) : read_partial(rom_data + a, left, 4);
}

void mem68k_store_rom_byte(uint32_t, uint8_t) {}
void mem68k_store_rom_word(uint32_t, uint16_t) {}
void mem68k_store_rom_long(uint32_t, uint32_t) {}

// Default: nothing answers. Reads give 0, stores vanish, except the battery-RAM
// control register.

uint8_t* mem68k_memptr_default(uint32_t a) {
    emu_log_warn("%08X [MEM] Invalid memory access 0x%X", cpu68k_regs.pc, a);
    return rom_start();
}

uint8_t mem68k_fetch_default_byte(uint32_t) { return 0; }
uint16_t mem68k_fetch_default_word(uint32_t) { return 0; }
uint32_t mem68k_fetch_default_long(uint32_t) { return 0; }

void mem68k_store_default_byte(uint32_t a, uint8_t value) {
    if (a == MEM68K_SRAM_CONTROL) sram_control(value);
}

// Only a byte store reaches the battery-RAM control register.
void mem68k_store_default_word(uint32_t, uint16_t) {}
void mem68k_store_default_long(uint32_t, uint32_t) {}

// Battery RAM, on the pages the overlay covers. Outside start..end (or unmapped) reads
// give 0 and stores vanish; a word or long that runs past the end keeps to the
// battery RAM: the bytes beyond it read 0 and are not written.

uint8_t mem68k_fetch_sram_byte(uint32_t a) {
    uint32_t off = a - sram_state.start;
    return sram_state.mapped && off < sram_state.size ? sram_state.data[off] : 0;
}

uint16_t mem68k_fetch_sram_word(uint32_t a) {
    uint32_t off = a - sram_state.start;
    if (!sram_state.mapped || off >= sram_state.size) return 0;
    uint32_t left = sram_state.size - off;
    return left >= 2 ? read_be16(sram_state.data + off) : uint16_t(sram_state.data[off] << 8);
}

uint32_t mem68k_fetch_sram_long(uint32_t a) {
    uint32_t off = a - sram_state.start;
    if (!sram_state.mapped || off >= sram_state.size) return 0;
    uint32_t left = sram_state.size - off;
    return left >= 4 ? read_be32(sram_state.data + off) : read_partial(sram_state.data + off, left, 4);
}

void mem68k_store_sram_byte(uint32_t a, uint8_t v) {
    uint32_t off = a - sram_state.start;
    if (sram_state.mapped && !sram_state.write_protect && off < sram_state.size) sram_state.data[off] = v;
}

void mem68k_store_sram_word(uint32_t a, uint16_t v) {
    uint32_t off = a - sram_state.start;
    if (!sram_state.mapped || sram_state.write_protect || off >= sram_state.size) return;
    uint32_t left = sram_state.size - off;
    if (left >= 2) write_be16(sram_state.data + off, v);
    else write_partial(sram_state.data + off, left, v, 2);
}

void mem68k_store_sram_long(uint32_t a, uint32_t v) {
    uint32_t off = a - sram_state.start;
    if (!sram_state.mapped || sram_state.write_protect || off >= sram_state.size) return;
    uint32_t left = sram_state.size - off;
    if (left >= 4) write_be32(sram_state.data + off, v);
    else write_partial(sram_state.data + off, left, v, 4);
}

// The map. Later areas override earlier ones page by page.
const mem68k_area mem68k_map[] = {
    {0x000, 0x400, mem68k_memptr_rom, mem68k_fetch_rom_byte, mem68k_fetch_rom_word,
     mem68k_fetch_rom_long, mem68k_store_rom_byte, mem68k_store_rom_word, mem68k_store_rom_long},
    {0x400, 0x1000, mem68k_memptr_default, mem68k_fetch_default_byte, mem68k_fetch_default_word,
     mem68k_fetch_default_long, mem68k_store_default_byte, mem68k_store_default_word,
     mem68k_store_default_long},
    {0xA00, 0xA10, mem68k_memptr_default, mem68k_fetch_z80_byte, mem68k_fetch_z80_word,
     mem68k_fetch_z80_long, mem68k_store_z80_byte, mem68k_store_z80_word, mem68k_store_z80_long},
    {0xA04, 0xA05, mem68k_memptr_default, mem68k_fetch_yam_byte, mem68k_fetch_yam_word,
     mem68k_fetch_yam_long, mem68k_store_yam_byte, mem68k_store_yam_word, mem68k_store_yam_long},
    {0xA06, 0xA07, mem68k_memptr_default, mem68k_fetch_bank_byte, mem68k_fetch_bank_word,
     mem68k_fetch_bank_long, mem68k_store_bank_byte, mem68k_store_bank_word,
     mem68k_store_bank_long},
    {0xA0C, 0xA10, mem68k_memptr_default, mem68k_fetch_default_byte, mem68k_fetch_default_word,
     mem68k_fetch_default_long, mem68k_store_default_byte, mem68k_store_default_word,
     mem68k_store_default_long},
    {0xA10, 0xA11, mem68k_memptr_default, mem68k_fetch_io_byte, mem68k_fetch_io_word,
     mem68k_fetch_io_long, mem68k_store_io_byte, mem68k_store_io_word, mem68k_store_io_long},
    {0xA11, 0xA12, mem68k_memptr_default, mem68k_fetch_ctrl_byte, mem68k_fetch_ctrl_word,
     mem68k_fetch_ctrl_long, mem68k_store_ctrl_byte, mem68k_store_ctrl_word,
     mem68k_store_ctrl_long},
    {0xC00, 0xC01, mem68k_memptr_default, mem68k_fetch_vdp_byte, mem68k_fetch_vdp_word,
     mem68k_fetch_vdp_long, mem68k_store_vdp_byte, mem68k_store_vdp_word, mem68k_store_vdp_long},
    {0xE00, 0x1000, mem68k_memptr_ram, mem68k_fetch_ram_byte, mem68k_fetch_ram_word,
     mem68k_fetch_ram_long, mem68k_store_ram_byte, mem68k_store_ram_word, mem68k_store_ram_long},
    {0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

void mem68k_build_page_tables() {
    // The first entry starts at page 0, so only a later 0..0 entry ends the map.
    for (const mem68k_area* area = mem68k_map; area == mem68k_map || area->first || area->end; area++) {
        mem68k_set_pages(area->first, area->end < MEM68K_PAGES ? area->end : MEM68K_PAGES, *area);
    }
}

void mem68k_map_sram() {
    if (!sram_state.size) return;
    // Every page that holds a byte of the battery RAM, the last partial one included,
    // so none of it is out of reach.
    uint32_t first = sram_state.start >> 12;
    uint32_t last = (sram_state.end >> 12) + ((sram_state.end & 0xFFF) != 0);
    if (last <= first) last = first + 1;
    if (last > uint32_t(MEM68K_PAGES)) last = MEM68K_PAGES;
    static const mem68k_area sram = {0, 0, mem68k_memptr_default, mem68k_fetch_sram_byte, mem68k_fetch_sram_word,
                                     mem68k_fetch_sram_long, mem68k_store_sram_byte, mem68k_store_sram_word,
                                     mem68k_store_sram_long};
    mem68k_set_pages(int(first), int(last), sram);
}

int mem68k_init() {
    mem68k_build_page_tables();
    take_rom_tail();
    io_reset();
    if (sram_state.mapped) mem68k_map_sram();
    return 0;
}
