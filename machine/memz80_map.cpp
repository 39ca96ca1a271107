#include "machine/memz80_map.h"

#include "base/emu.h"
#include "cpu68k/cpu68k.h"
#include "cpu68k/mem68k.h"
#include "sound/sound.h"
#include "z80/cpuz80.h"
#include "z80/z80.h"

// All four YM2612 addresses read the same status byte.
uint8_t memz80_fetch_yam(uint16_t address) {
    uint32_t offset = address - 0x4000u;
    if (offset < 4) return uint8_t(sound_ym2612_read(int(offset)));
    emu_log_warn("[Z80] invalid YAM fetch (byte) 0x%X", offset);
    return 0;
}

void memz80_store_yam(uint16_t address, uint8_t value) {
    uint32_t offset = address - 0x4000u;
    if (offset < 4) {
        sound_ym2612_write(int(offset), value);
        return;
    }
    emu_log_warn("[Z80] invalid YAM store (byte) 0x%X", offset);
}

uint8_t memz80_fetch_invalid(uint16_t address) {
    emu_log_warn("[Z80] Invalid memory fetch (byte) 0x%X", address);
    return 0;
}

void memz80_store_invalid(uint16_t address, uint8_t value) {
    emu_log_warn("[Z80] Invalid memory store (byte) 0x%X = %X", address, value);
}

uint8_t memz80_fetch_bank(uint16_t address) {
    emu_log_warn("[Z80] Bank fetch (Byte) 0x%X", address);
    return 0;
}

// Any address of the page shifts a bank bit in.
void memz80_store_bank(uint16_t, uint8_t value) {
    cpuz80_bank_write(value);
}

uint8_t memz80_fetch_7f(uint16_t address) {
    emu_log_warn("[Z80] Invalid memory read (byte) 0x%X", address);
    return 0;
}

void memz80_store_7f(uint16_t address, uint8_t value) {
    if (address == 0x7F11) {
        sound_psg_write(value);
        return;
    }
    emu_log_warn("[Z80] Invalid memory store (byte) 0x%X", address);
}

namespace {

// A Z80 access through the window waits for the 68000 to hand over its bus, about three
// T-states each on average; the wait is charged to the run in progress. Sample players
// that read every byte through the window keep their pitch by it.
constexpr int32_t BANK_ACCESS_WAIT = 3;

}  // namespace

// The upper 32 KB is a window into 68000 space at the bank base.
uint8_t memz80_fetch_banked(uint16_t address) {
    z80_budget -= BANK_ACCESS_WAIT;
    uint32_t target = (cpuz80_bank | (address - 0x8000u)) & 0xFFFFFF;
    return mem68k_fetch_byte_table[target >> 12](target);
}

void memz80_store_banked(uint16_t address, uint8_t value) {
    z80_budget -= BANK_ACCESS_WAIT;
    uint32_t target = (cpuz80_bank | (address - 0x8000u)) & 0xFFFFFF;
    if ((target & 0xE00000) == 0xE00000) {
        // Work RAM exists from the first 68000 reset on.
        if (cpu68k_ram) cpu68k_ram[target & 0xFFFF] = value;
        return;
    }
    mem68k_store_byte_table[target >> 12](target, value);
}

const memz80_area memz80_map[] = {
    {0x00, 0x40, memz80_fetch_ram, memz80_store_ram},
    {0x40, 0x41, memz80_fetch_yam, memz80_store_yam},
    {0x41, 0x60, memz80_fetch_invalid, memz80_store_invalid},
    {0x60, 0x70, memz80_fetch_bank, memz80_store_bank},
    {0x70, 0x7F, memz80_fetch_invalid, memz80_store_invalid},
    {0x7F, 0x80, memz80_fetch_7f, memz80_store_7f},
    {0x80, 0x100, memz80_fetch_banked, memz80_store_banked},
    {0, 0, nullptr, nullptr},
};

int memz80_init() {
    // The first area starts at page 0, so only the later ones can be the end mark.
    for (const memz80_area* area = memz80_map; area == memz80_map || area->first || area->end; area++) {
        for (int page = area->first; page < area->end && page < MEMZ80_PAGES; page++) {
            memz80_fetch_table[page] = area->fetch;
            memz80_store_table[page] = area->store;
            // The RAM's pages are its bytes, mirrored every 8 KB, and are reached in place.
            uint8_t* ram = cpuz80_ram + ((page << 8) & (CPUZ80_RAM_BYTES - 1));
            memz80_set_fetch_page(page, area->fetch == memz80_fetch_ram ? ram : nullptr);
            memz80_set_store_page(page, area->store == memz80_store_ram ? ram : nullptr);
        }
    }
    return 0;
}
