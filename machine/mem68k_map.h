#pragma once
// The 68000 memory map: what answers at each address of the 24-bit bus, filled into the
// 68000's page tables (cpu68k/mem68k.h).
#include <cstdint>

#include "cpu68k/mem68k.h"
#include "machine/mem68k_map.h"

// The battery-RAM control register: bit 0 maps the battery RAM over its pages, bit 1
// write-protects it.
constexpr uint32_t MEM68K_SRAM_CONTROL = 0xA130F1;

extern const mem68k_area mem68k_map[];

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
// area's handlers are declared in machine/io.h.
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

uint8_t  mem68k_fetch_sram_byte(uint32_t address);
uint16_t mem68k_fetch_sram_word(uint32_t address);
uint32_t mem68k_fetch_sram_long(uint32_t address);
void     mem68k_store_sram_byte(uint32_t address, uint8_t value);
void     mem68k_store_sram_word(uint32_t address, uint16_t value);
void     mem68k_store_sram_long(uint32_t address, uint32_t value);

