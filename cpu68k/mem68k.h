#pragma once
// The 68000 memory map: seven page tables of 4096 handlers over the 24-bit address
// space, indexed by (address & 0xFFFFFF) >> 12. Handlers take the masked address;
// words and longs travel in host order.
#include <cstdint>

using mem68k_memptr_fn = uint8_t* (*)(uint32_t address);
using mem68k_fetch_byte_fn = uint8_t (*)(uint32_t address);
using mem68k_fetch_word_fn = uint16_t (*)(uint32_t address);
using mem68k_fetch_long_fn = uint32_t (*)(uint32_t address);
using mem68k_store_byte_fn = void (*)(uint32_t address, uint8_t value);
using mem68k_store_word_fn = void (*)(uint32_t address, uint16_t value);
using mem68k_store_long_fn = void (*)(uint32_t address, uint32_t value);

// One area of the map: pages first .. end - 1 and their seven handlers.
struct mem68k_area {
    uint16_t first;
    uint16_t end;   // exclusive; an entry with first = end = 0 ends the map
    mem68k_memptr_fn memptr;
    mem68k_fetch_byte_fn fetch_byte;
    mem68k_fetch_word_fn fetch_word;
    mem68k_fetch_long_fn fetch_long;
    mem68k_store_byte_fn store_byte;
    mem68k_store_word_fn store_word;
    mem68k_store_long_fn store_long;
};

constexpr int MEM68K_PAGES = 4096;

// Every pointer a memptr handler returns has at least this many readable bytes behind
// it, so the longest instruction (opcode and two long operands) can be decoded from it
// even at the very end of the ROM or the work RAM.
constexpr uint32_t MEM68K_MEMPTR_BYTES = 16;

// The battery-RAM control register: bit 0 maps the battery RAM over its pages, bit 1
// write-protects it.
constexpr uint32_t MEM68K_SRAM_CONTROL = 0xA130F1;

extern const mem68k_area mem68k_map[];
extern mem68k_memptr_fn mem68k_memptr_table[MEM68K_PAGES];
extern mem68k_fetch_byte_fn mem68k_fetch_byte_table[MEM68K_PAGES];
extern mem68k_fetch_word_fn mem68k_fetch_word_table[MEM68K_PAGES];
extern mem68k_fetch_long_fn mem68k_fetch_long_table[MEM68K_PAGES];
extern mem68k_store_byte_fn mem68k_store_byte_table[MEM68K_PAGES];
extern mem68k_store_word_fn mem68k_store_word_table[MEM68K_PAGES];
extern mem68k_store_long_fn mem68k_store_long_table[MEM68K_PAGES];

// Builds the page tables, resets the I/O ports and maps battery RAM again when it is
// mapped. Serves as the memory map's reset; returns 0. It also takes a copy of the
// ROM's last bytes for the memptr handlers, so it runs after every cartridge load.
int  mem68k_init();
void mem68k_build_page_tables();
// Overlays the battery-RAM handlers on the pages of sram_state (nothing without
// battery RAM).
void mem68k_map_sram();

// The VDP's HV counter as the 68000 reads it at 0xC00008: V in the high byte, H low.
uint16_t mem68k_hvcounter();

// Area handlers, reached through the page tables with a 24-bit address. The I/O
// area's handlers are declared in cpu68k/io.h.
uint8_t* mem68k_memptr_rom(uint32_t address);
uint8_t  mem68k_fetch_rom_byte(uint32_t address);
uint16_t mem68k_fetch_rom_word(uint32_t address);
uint32_t mem68k_fetch_rom_long(uint32_t address);
void     mem68k_store_rom_byte(uint32_t address, uint8_t value);
void     mem68k_store_rom_word(uint32_t address, uint16_t value);
void     mem68k_store_rom_long(uint32_t address, uint32_t value);

uint8_t* mem68k_memptr_default(uint32_t address);
uint8_t  mem68k_fetch_default_byte(uint32_t address);
uint16_t mem68k_fetch_default_word(uint32_t address);
uint32_t mem68k_fetch_default_long(uint32_t address);
void     mem68k_store_default_byte(uint32_t address, uint8_t value);
void     mem68k_store_default_word(uint32_t address, uint16_t value);
void     mem68k_store_default_long(uint32_t address, uint32_t value);

uint8_t  mem68k_fetch_z80_byte(uint32_t address);
uint16_t mem68k_fetch_z80_word(uint32_t address);
uint32_t mem68k_fetch_z80_long(uint32_t address);
void     mem68k_store_z80_byte(uint32_t address, uint8_t value);
void     mem68k_store_z80_word(uint32_t address, uint16_t value);
void     mem68k_store_z80_long(uint32_t address, uint32_t value);

uint8_t  mem68k_fetch_yam_byte(uint32_t address);
uint16_t mem68k_fetch_yam_word(uint32_t address);
uint32_t mem68k_fetch_yam_long(uint32_t address);
void     mem68k_store_yam_byte(uint32_t address, uint8_t value);
void     mem68k_store_yam_word(uint32_t address, uint16_t value);
void     mem68k_store_yam_long(uint32_t address, uint32_t value);

uint8_t  mem68k_fetch_bank_byte(uint32_t address);
uint16_t mem68k_fetch_bank_word(uint32_t address);
uint32_t mem68k_fetch_bank_long(uint32_t address);
void     mem68k_store_bank_byte(uint32_t address, uint8_t value);
void     mem68k_store_bank_word(uint32_t address, uint16_t value);
void     mem68k_store_bank_long(uint32_t address, uint32_t value);

uint8_t  mem68k_fetch_ctrl_byte(uint32_t address);
uint16_t mem68k_fetch_ctrl_word(uint32_t address);
uint32_t mem68k_fetch_ctrl_long(uint32_t address);
void     mem68k_store_ctrl_byte(uint32_t address, uint8_t value);
void     mem68k_store_ctrl_word(uint32_t address, uint16_t value);
void     mem68k_store_ctrl_long(uint32_t address, uint32_t value);

uint8_t  mem68k_fetch_vdp_byte(uint32_t address);
uint16_t mem68k_fetch_vdp_word(uint32_t address);
uint32_t mem68k_fetch_vdp_long(uint32_t address);
void     mem68k_store_vdp_byte(uint32_t address, uint8_t value);
void     mem68k_store_vdp_word(uint32_t address, uint16_t value);
void     mem68k_store_vdp_long(uint32_t address, uint32_t value);

uint8_t* mem68k_memptr_ram(uint32_t address);
uint8_t  mem68k_fetch_ram_byte(uint32_t address);
uint16_t mem68k_fetch_ram_word(uint32_t address);
uint32_t mem68k_fetch_ram_long(uint32_t address);
void     mem68k_store_ram_byte(uint32_t address, uint8_t value);
void     mem68k_store_ram_word(uint32_t address, uint16_t value);
void     mem68k_store_ram_long(uint32_t address, uint32_t value);

uint8_t  mem68k_fetch_sram_byte(uint32_t address);
uint16_t mem68k_fetch_sram_word(uint32_t address);
uint32_t mem68k_fetch_sram_long(uint32_t address);
void     mem68k_store_sram_byte(uint32_t address, uint8_t value);
void     mem68k_store_sram_word(uint32_t address, uint16_t value);
void     mem68k_store_sram_long(uint32_t address, uint32_t value);

// Accesses through the page tables.
inline uint8_t* mem68k_memptr(uint32_t a) { a &= 0xFFFFFF; return mem68k_memptr_table[a >> 12](a); }
inline uint8_t mem68k_fetch_byte(uint32_t a) { a &= 0xFFFFFF; return mem68k_fetch_byte_table[a >> 12](a); }
inline uint16_t mem68k_fetch_word(uint32_t a) { a &= 0xFFFFFF; return mem68k_fetch_word_table[a >> 12](a); }
inline uint32_t mem68k_fetch_long(uint32_t a) { a &= 0xFFFFFF; return mem68k_fetch_long_table[a >> 12](a); }
inline void mem68k_store_byte(uint32_t a, uint8_t v) { a &= 0xFFFFFF; mem68k_store_byte_table[a >> 12](a, v); }
inline void mem68k_store_word(uint32_t a, uint16_t v) { a &= 0xFFFFFF; mem68k_store_word_table[a >> 12](a, v); }
inline void mem68k_store_long(uint32_t a, uint32_t v) { a &= 0xFFFFFF; mem68k_store_long_table[a >> 12](a, v); }
