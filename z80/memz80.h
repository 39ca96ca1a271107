#pragma once
// The Z80's side of its bus: two tables of 256 page handlers (page = address >> 8)
// through which the interpreter makes every read and write, opcode fetches included.
// The machine fills them from its map (machine/memz80_map.h).
#include <cstdint>

using memz80_fetch_fn = uint8_t (*)(uint16_t address);
using memz80_store_fn = void (*)(uint16_t address, uint8_t value);

// One area of the map: pages first .. end - 1 and their handlers.
struct memz80_area {
    uint16_t first;
    uint16_t end;   // exclusive; an entry after the first with first = end = 0 ends the map
    memz80_fetch_fn fetch;
    memz80_store_fn store;
};

constexpr int MEMZ80_PAGES = 256;

// Filled by the machine's memz80_init; writable so that a test can install its own memory.
extern memz80_fetch_fn memz80_fetch_table[MEMZ80_PAGES];
extern memz80_store_fn memz80_store_table[MEMZ80_PAGES];

inline uint8_t memz80_fetch(uint16_t address) { return memz80_fetch_table[address >> 8](address); }
inline void memz80_store(uint16_t address, uint8_t value) { memz80_store_table[address >> 8](address, value); }

// The RAM's handlers: the RAM is the Z80's own (cpuz80_ram).
uint8_t memz80_fetch_ram(uint16_t address);
void    memz80_store_ram(uint16_t address, uint8_t value);
