#pragma once
// The 68000's side of its bus: seven page tables of 4096 handlers over the 24-bit
// address space, indexed by (address & 0xFFFFFF) >> 12, through which every access of
// the CPU goes. Handlers take the masked address; words and longs travel in host order.
// The machine fills the tables from its map (machine/mem68k_map.h); the CPU knows only
// the work RAM behind them.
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

extern mem68k_memptr_fn mem68k_memptr_table[MEM68K_PAGES];
extern mem68k_fetch_byte_fn mem68k_fetch_byte_table[MEM68K_PAGES];
extern mem68k_fetch_word_fn mem68k_fetch_word_table[MEM68K_PAGES];
extern mem68k_fetch_long_fn mem68k_fetch_long_table[MEM68K_PAGES];
extern mem68k_store_byte_fn mem68k_store_byte_table[MEM68K_PAGES];
extern mem68k_store_word_fn mem68k_store_word_table[MEM68K_PAGES];
extern mem68k_store_long_fn mem68k_store_long_table[MEM68K_PAGES];

// Points pages first .. end - 1 at an area's seven handlers (the area's own page range is
// not looked at).
inline void mem68k_set_pages(int first, int end, const mem68k_area& area) {
    for (int p = first; p < end; p++) {
        mem68k_memptr_table[p] = area.memptr;
        mem68k_fetch_byte_table[p] = area.fetch_byte;
        mem68k_fetch_word_table[p] = area.fetch_word;
        mem68k_fetch_long_table[p] = area.fetch_long;
        mem68k_store_byte_table[p] = area.store_byte;
        mem68k_store_word_table[p] = area.store_word;
        mem68k_store_long_table[p] = area.store_long;
    }
}

// The work RAM's handlers: the RAM is the 68000's own (cpu68k_ram).
uint8_t* mem68k_memptr_ram(uint32_t address);
uint8_t  mem68k_fetch_ram_byte(uint32_t address);
uint16_t mem68k_fetch_ram_word(uint32_t address);
uint32_t mem68k_fetch_ram_long(uint32_t address);
void     mem68k_store_ram_byte(uint32_t address, uint8_t value);
void     mem68k_store_ram_word(uint32_t address, uint16_t value);
void     mem68k_store_ram_long(uint32_t address, uint32_t value);

// Accesses through the page tables.
inline uint8_t* mem68k_memptr(uint32_t a) { a &= 0xFFFFFF; return mem68k_memptr_table[a >> 12](a); }
inline uint8_t mem68k_fetch_byte(uint32_t a) { a &= 0xFFFFFF; return mem68k_fetch_byte_table[a >> 12](a); }
inline uint16_t mem68k_fetch_word(uint32_t a) { a &= 0xFFFFFF; return mem68k_fetch_word_table[a >> 12](a); }
inline uint32_t mem68k_fetch_long(uint32_t a) { a &= 0xFFFFFF; return mem68k_fetch_long_table[a >> 12](a); }
inline void mem68k_store_byte(uint32_t a, uint8_t v) { a &= 0xFFFFFF; mem68k_store_byte_table[a >> 12](a, v); }
inline void mem68k_store_word(uint32_t a, uint16_t v) { a &= 0xFFFFFF; mem68k_store_word_table[a >> 12](a, v); }
inline void mem68k_store_long(uint32_t a, uint32_t v) { a &= 0xFFFFFF; mem68k_store_long_table[a >> 12](a, v); }
