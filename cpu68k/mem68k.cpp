#include "cpu68k/mem68k.h"

#include "core/emu.h"
#include "cpu68k/cpu68k.h"

// Stand-in until the full memory map exists: ROM, work RAM and an empty default area.

namespace {

uint16_t be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

uint8_t* memptr_rom(uint32_t a) { return a < rom_size ? rom_data + a : rom_data; }
uint8_t fetch_rom_byte(uint32_t a) { return a < rom_size ? rom_data[a] : 0; }
uint16_t fetch_rom_word(uint32_t a) { return a + 1 < rom_size ? be16(rom_data + a) : 0; }
uint32_t fetch_rom_long(uint32_t a) { return uint32_t(fetch_rom_word(a)) << 16 | fetch_rom_word(a + 2); }

uint8_t* memptr_ram(uint32_t a) { return cpu68k_ram + (a & 0xFFFF); }
uint8_t fetch_ram_byte(uint32_t a) { return cpu68k_ram[a & 0xFFFF]; }
uint16_t fetch_ram_word(uint32_t a) { return be16(cpu68k_ram + (a & 0xFFFF)); }
uint32_t fetch_ram_long(uint32_t a) { return uint32_t(fetch_ram_word(a)) << 16 | fetch_ram_word(a + 2); }
void store_ram_byte(uint32_t a, uint8_t v) { cpu68k_ram[a & 0xFFFF] = v; }
void store_ram_word(uint32_t a, uint16_t v) {
    cpu68k_ram[a & 0xFFFF] = uint8_t(v >> 8);
    cpu68k_ram[(a & 0xFFFF) + 1] = uint8_t(v);
}
void store_ram_long(uint32_t a, uint32_t v) {
    store_ram_word(a, uint16_t(v >> 16));
    store_ram_word(a + 2, uint16_t(v));
}

uint8_t* memptr_default(uint32_t) { return rom_data; }
uint8_t fetch_default_byte(uint32_t) { return 0; }
uint16_t fetch_default_word(uint32_t) { return 0; }
uint32_t fetch_default_long(uint32_t) { return 0; }
void store_default_byte(uint32_t, uint8_t) {}
void store_default_word(uint32_t, uint16_t) {}
void store_default_long(uint32_t, uint32_t) {}

}  // namespace

const mem68k_area mem68k_map[] = {
    {0x000, 0x400, memptr_rom, fetch_rom_byte, fetch_rom_word, fetch_rom_long, store_default_byte,
     store_default_word, store_default_long},
    {0x400, 0x1000, memptr_default, fetch_default_byte, fetch_default_word, fetch_default_long,
     store_default_byte, store_default_word, store_default_long},
    {0xE00, 0x1000, memptr_ram, fetch_ram_byte, fetch_ram_word, fetch_ram_long, store_ram_byte,
     store_ram_word, store_ram_long},
    {0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

mem68k_memptr_fn mem68k_memptr_table[MEM68K_PAGES];
mem68k_fetch_byte_fn mem68k_fetch_byte_table[MEM68K_PAGES];
mem68k_fetch_word_fn mem68k_fetch_word_table[MEM68K_PAGES];
mem68k_fetch_long_fn mem68k_fetch_long_table[MEM68K_PAGES];
mem68k_store_byte_fn mem68k_store_byte_table[MEM68K_PAGES];
mem68k_store_word_fn mem68k_store_word_table[MEM68K_PAGES];
mem68k_store_long_fn mem68k_store_long_table[MEM68K_PAGES];

void mem68k_build_page_tables() {
    for (const mem68k_area* area = mem68k_map; area == mem68k_map || area->first || area->end; area++) {
        for (int p = area->first; p < area->end; p++) {
            mem68k_memptr_table[p] = area->memptr;
            mem68k_fetch_byte_table[p] = area->fetch_byte;
            mem68k_fetch_word_table[p] = area->fetch_word;
            mem68k_fetch_long_table[p] = area->fetch_long;
            mem68k_store_byte_table[p] = area->store_byte;
            mem68k_store_word_table[p] = area->store_word;
            mem68k_store_long_table[p] = area->store_long;
        }
    }
}

void mem68k_map_sram() {}

int mem68k_init() {
    mem68k_build_page_tables();
    return 0;
}
