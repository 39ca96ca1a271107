#pragma once
// The Z80's side of its bus: two tables of 256 page handlers (page = address >> 8)
// through which the interpreter makes every read and write, opcode fetches included,
// and beside them two tables that let the pages of plain memory (the RAM) be read and
// written in place, without a call. The machine fills all four from its map
// (machine/memz80_map.h).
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

// Where each page's bytes are reached in place: the byte at Z80 address a of the page
// is at host address base + a (the base being where address 0 would be, were the whole
// space laid out like that page), and a base of 0 sends the page's accesses through its
// handler. The bytes in place are the very bytes the handlers reach, so a page whose
// handlers are replaced must have its base set again with them.
extern uintptr_t memz80_fetch_base[MEMZ80_PAGES];
extern uintptr_t memz80_store_base[MEMZ80_PAGES];

// Reads (or writes) of `page` reach its 256 bytes at `bytes` in place; null sends them
// through the page's handler.
void memz80_set_fetch_page(int page, const uint8_t* bytes);
void memz80_set_store_page(int page, uint8_t* bytes);

// One read or write as the interpreter makes it.
[[gnu::always_inline]] inline uint8_t memz80_fetch(uint16_t address) {
    uintptr_t base = memz80_fetch_base[address >> 8];
    if (base) [[likely]] return *reinterpret_cast<const uint8_t*>(base + address);
    return memz80_fetch_table[address >> 8](address);
}
[[gnu::always_inline]] inline void memz80_store(uint16_t address, uint8_t value) {
    uintptr_t base = memz80_store_base[address >> 8];
    if (base) [[likely]] *reinterpret_cast<uint8_t*>(base + address) = value;
    else memz80_store_table[address >> 8](address, value);
}

// The RAM's handlers: the RAM is the Z80's own (cpuz80_ram).
uint8_t memz80_fetch_ram(uint16_t address);
void    memz80_store_ram(uint16_t address, uint8_t value);
