#include "z80/memz80.h"

#include "z80/cpuz80.h"

// The 8 KB RAM answers twice, at 0x0000 and at 0x2000.
uint8_t memz80_fetch_ram(uint16_t address) {
    return cpuz80_ram[address & 0x1FFF];
}

void memz80_store_ram(uint16_t address, uint8_t value) {
    cpuz80_ram[address & 0x1FFF] = value;
}

memz80_fetch_fn memz80_fetch_table[MEMZ80_PAGES];
memz80_store_fn memz80_store_table[MEMZ80_PAGES];
uintptr_t memz80_fetch_base[MEMZ80_PAGES];
uintptr_t memz80_store_base[MEMZ80_PAGES];

namespace {

// No host memory lies in the first 64 KB of the address space, so a base is never 0,
// which is left to mean "no bytes in place".
uintptr_t page_base(int page, const uint8_t* bytes) {
    return bytes ? reinterpret_cast<uintptr_t>(bytes) - (uintptr_t(page) << 8) : 0;
}

}  // namespace

void memz80_set_fetch_page(int page, const uint8_t* bytes) {
    memz80_fetch_base[page] = page_base(page, bytes);
}

void memz80_set_store_page(int page, uint8_t* bytes) {
    memz80_store_base[page] = page_base(page, bytes);
}
