#include "cpu68k/mem68k.h"

#include <cstring>

#include "base/byteorder.h"
#include "cpu68k/cpu68k.h"

mem68k_memptr_fn mem68k_memptr_table[MEM68K_PAGES];
mem68k_fetch_byte_fn mem68k_fetch_byte_table[MEM68K_PAGES];
mem68k_fetch_word_fn mem68k_fetch_word_table[MEM68K_PAGES];
mem68k_fetch_long_fn mem68k_fetch_long_table[MEM68K_PAGES];
mem68k_store_byte_fn mem68k_store_byte_table[MEM68K_PAGES];
mem68k_store_word_fn mem68k_store_word_table[MEM68K_PAGES];
mem68k_store_long_fn mem68k_store_long_table[MEM68K_PAGES];

namespace {

constexpr uint32_t SPAN = MEM68K_MEMPTR_BYTES;

// The work RAM's last bytes followed by its first ones, as the mirror goes on.
uint8_t ram_edge[2 * SPAN];

}  // namespace

// Work RAM, 0xE00000-0xFFFFFF: 64 KB repeated, so a word or long that starts in its
// last bytes runs on at offset 0 of the next repeat (a long pushed at 0xEEFFFE puts its
// low word at 0xEF0000, where it is read back).

namespace {

uint32_t ram_read_wrapped(uint32_t off, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; i++) v = v << 8 | cpu68k_ram[(off + uint32_t(i)) & 0xFFFF];
    return v;
}

void ram_write_wrapped(uint32_t off, int bytes, uint32_t v) {
    for (int i = bytes - 1; i >= 0; i--, v >>= 8) cpu68k_ram[(off + uint32_t(i)) & 0xFFFF] = uint8_t(v);
}

}  // namespace

uint8_t* mem68k_memptr_ram(uint32_t a) {
    uint32_t off = a & 0xFFFF;
    if (off <= 0x10000 - SPAN) return cpu68k_ram + off;
    std::memcpy(ram_edge, cpu68k_ram + 0x10000 - SPAN, SPAN);
    std::memcpy(ram_edge + SPAN, cpu68k_ram, SPAN);
    return ram_edge + (off - (0x10000 - SPAN));
}

uint8_t mem68k_fetch_ram_byte(uint32_t a) { return cpu68k_ram[a & 0xFFFF]; }
uint16_t mem68k_fetch_ram_word(uint32_t a) {
    uint32_t off = a & 0xFFFF;
    return off <= 0xFFFE ? read_be16(cpu68k_ram + off) : uint16_t(ram_read_wrapped(off, 2));
}
uint32_t mem68k_fetch_ram_long(uint32_t a) {
    uint32_t off = a & 0xFFFF;
    return off <= 0xFFFC ? read_be32(cpu68k_ram + off) : ram_read_wrapped(off, 4);
}
void mem68k_store_ram_byte(uint32_t a, uint8_t v) { cpu68k_ram[a & 0xFFFF] = v; }
void mem68k_store_ram_word(uint32_t a, uint16_t v) {
    uint32_t off = a & 0xFFFF;
    if (off <= 0xFFFE) write_be16(cpu68k_ram + off, v);
    else ram_write_wrapped(off, 2, v);
}
void mem68k_store_ram_long(uint32_t a, uint32_t v) {
    uint32_t off = a & 0xFFFF;
    if (off <= 0xFFFC) write_be32(cpu68k_ram + off, v);
    else ram_write_wrapped(off, 4, v);
}

