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
