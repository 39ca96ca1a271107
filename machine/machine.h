#pragma once
// The machine as a whole: module init and reset, the cartridge (its image, header and
// battery RAM) and the region choice.
#include <cstdint>

// The decoded cartridge header; text fields are tidied and NUL-terminated.
struct cart_header_t {
    char     console_name[17];  // 0x100
    char     maker[17];         // 0x110, maker and date
    char     name_domestic[49]; // 0x120
    char     name_overseas[49]; // 0x150
    int32_t  type;              // 1 game (GM), 2 other (AI), 0 unknown
    char     serial[13];        // 0x182
    uint16_t checksum;          // computed over 0x200..end, not read from the header
    char     memo[29];          // 0x1C8
    char     country[17];       // 0x1F0 without NULs and spaces
    uint8_t  japan, usa, europe;
    uint8_t  country_digit;     // 0x1F0 read as a hexadecimal digit, 0 when it is none
};

extern cart_header_t cart_header;

// The cartridge's battery RAM. size 0 means none; then buffer and data are null.
struct sram_state_t {
    uint8_t* buffer;        // SRAM_HEAD + size + SRAM_TAIL bytes, 16-byte aligned
    uint8_t* data;          // buffer + SRAM_HEAD: the first byte of the battery RAM
    uint32_t start;         // first 68000 address, even
    uint32_t end;           // 68000 address after the last byte, even
    uint32_t size;          // end - start
    uint8_t  mapped;        // overlays the 68000 map now
    uint8_t  write_protect; // writes are ignored
};

extern sram_state_t sram_state;

constexpr uint32_t SRAM_HEAD = 64;
// Spare bytes after the battery RAM, so a word or long access at its last byte stays
// inside the block.
constexpr uint32_t SRAM_TAIL = 4;
// Value of battery RAM that was never written or loaded.
constexpr uint8_t SRAM_FILL = 0xFF;
// Largest battery RAM a header may ask for, and the address it must stay below.
constexpr uint32_t SRAM_MAX_SIZE = 0x10000;
constexpr uint32_t SRAM_LIMIT = 0xA00000;

// The cartridge image in 68000 byte order, owned by the current ROM image.
extern uint8_t* rom_data;
extern uint32_t rom_size;

// Hands the chips what they need of the machine, then initialises the memory maps, the
// VDP, the 68000, the Z80 and the sound; a failure goes to emu_error.
void emu_init_modules();
// The machine reset: maps, VDP, the frame walk, the 68000, the pad timers, the Z80 and
// the sound; 6-button pads answer as 3-button ones while SELECT is held on the menu pad.
void emu_reset();
// How emu_reset learns that SELECT is held on the menu pad: installed by the pads.
void emu_set_menu_select_query(int (*held)());
void emu_read_cart_header();
void emu_tidy_header_text(char* dst, const char* src, int n);
uint16_t emu_checksum(const uint8_t* data, int32_t length);
void emu_select_region();
// Sets the pad types from the header's I/O field of rom_data: "6" asks for 6-button
// pads, "4" for the 4-way adapter, which only answers when a multitap is connected.
void emu_set_pad_types();
// Frees the battery RAM block and leaves the no-battery-RAM state.
void emu_free_sram();
