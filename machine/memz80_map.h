#pragma once
// The Z80 memory map: what answers at each address of the Z80's bus, filled into its
// page tables (z80/memz80.h).
#include <cstdint>

#include "machine/memz80_map.h"
#include "z80/memz80.h"

extern const memz80_area memz80_map[];

// Fills both handler tables from memz80_map, and sets the pages whose handlers are the
// RAM's to be reached in place; returns 0.
int memz80_init();

// The area handlers.
uint8_t memz80_fetch_yam(uint16_t address);
void    memz80_store_yam(uint16_t address, uint8_t value);
uint8_t memz80_fetch_invalid(uint16_t address);
void    memz80_store_invalid(uint16_t address, uint8_t value);
uint8_t memz80_fetch_bank(uint16_t address);
void    memz80_store_bank(uint16_t address, uint8_t value);
uint8_t memz80_fetch_7f(uint16_t address);
void    memz80_store_7f(uint16_t address, uint8_t value);
uint8_t memz80_fetch_banked(uint16_t address);
void    memz80_store_banked(uint16_t address, uint8_t value);
