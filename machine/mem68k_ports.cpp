#include "machine/mem68k_map.h"

#include "base/emu.h"
#include "cpu68k/cpu68k.h"
#include "cpu68k/mem68k.h"
#include "sound/sound.h"
#include "vdp/vdp.h"
#include "z80/cpuz80.h"

// The 68000's side of the Z80 area, the Z80 control registers and the VDP ports.

namespace {

constexpr uint32_t YAM_BASE = 0xA04000;
constexpr uint32_t BANK_REGISTER = 0xA06000;
constexpr uint32_t CTRL_BASE = 0xA11000;
constexpr uint32_t Z80_BUSREQ = 0xA11100;
constexpr uint32_t Z80_RESET = 0xA11200;
constexpr uint32_t VDP_BASE = 0xC00000;
constexpr uint32_t Z80_MASK = CPUZ80_RAM_BYTES - 1;

uint32_t pc() { return cpu68k_regs.pc; }

void z80_bus(bool request) {
    if (request) cpuz80_bus_request();
    else cpuz80_bus_release();
}

// Holding the Z80 in reset holds the YM2612 in reset with it.
void z80_reset_line(bool release) {
    if (release) {
        cpuz80_release_reset();
    } else {
        cpuz80_hold_reset();
        sound_ym2612_reset();
    }
}

}  // namespace

// Z80 area, 0xA00000-0xA0FFFF less the YM2612, the bank register and the top 16 KB:
// the 8 KB Z80 RAM repeated. The 68000 sees it without looking at the Z80's bus, and
// every byte wraps inside the RAM.

uint8_t mem68k_fetch_z80_byte(uint32_t a) { return cpuz80_ram[a & Z80_MASK]; }

// The Z80 RAM is 8 bits wide: a word read finds the same byte on both halves.
uint16_t mem68k_fetch_z80_word(uint32_t a) {
    uint8_t b = cpuz80_ram[a & Z80_MASK];
    return uint16_t(b << 8 | b);
}

uint32_t mem68k_fetch_z80_long(uint32_t a) {
    return uint32_t(cpuz80_ram[a & Z80_MASK]) << 24 | uint32_t(cpuz80_ram[(a + 1) & Z80_MASK]) << 16 |
           uint32_t(cpuz80_ram[(a + 2) & Z80_MASK]) << 8 | cpuz80_ram[(a + 3) & Z80_MASK];
}

void mem68k_store_z80_byte(uint32_t a, uint8_t v) { cpuz80_ram[a & Z80_MASK] = v; }

// Only the high half of a word reaches the 8-bit RAM.
void mem68k_store_z80_word(uint32_t a, uint16_t v) { cpuz80_ram[a & Z80_MASK] = uint8_t(v >> 8); }

void mem68k_store_z80_long(uint32_t a, uint32_t v) {
    cpuz80_ram[a & Z80_MASK] = uint8_t(v >> 24);
    cpuz80_ram[(a + 1) & Z80_MASK] = uint8_t(v >> 16);
    cpuz80_ram[(a + 2) & Z80_MASK] = uint8_t(v >> 8);
    cpuz80_ram[(a + 3) & Z80_MASK] = uint8_t(v);
}

// YM2612, 0xA04000-0xA04FFF: four byte ports.

uint8_t mem68k_fetch_yam_byte(uint32_t a) {
    uint32_t off = a - YAM_BASE;
    if (off < 4) return uint8_t(sound_ym2612_read(int(off)));
    emu_log_warn("%08X [YAM] Invalid YAM fetch (byte) 0x%X", pc(), off);
    return 0;
}

uint16_t mem68k_fetch_yam_word(uint32_t) { return 0; }
uint32_t mem68k_fetch_yam_long(uint32_t) { return 0; }

void mem68k_store_yam_byte(uint32_t a, uint8_t v) {
    uint32_t off = a - YAM_BASE;
    if (off < 4) sound_ym2612_write(int(off), v);
    else emu_log_warn("%08X [YAM] Invalid YAM store (byte) 0x%X", pc(), off);
}

void mem68k_store_yam_word(uint32_t, uint16_t) {}
void mem68k_store_yam_long(uint32_t, uint32_t) {}

// Z80 bank register, 0xA06000: write-only, one bit a write.

uint8_t mem68k_fetch_bank_byte(uint32_t) { return 0; }
uint16_t mem68k_fetch_bank_word(uint32_t) { return 0; }
uint32_t mem68k_fetch_bank_long(uint32_t) { return 0; }

void mem68k_store_bank_byte(uint32_t a, uint8_t v) {
    if (a == BANK_REGISTER) cpuz80_bank_write(v);
}

void mem68k_store_bank_word(uint32_t a, uint16_t v) {
    if (a == BANK_REGISTER) cpuz80_bank_write(uint8_t(v >> 8));
}

void mem68k_store_bank_long(uint32_t, uint32_t) {}

// Control, 0xA11000-0xA11FFF: Z80 bus request at 0xA11100, Z80 reset at 0xA11200.
// The bus is granted at once, so the request register reads back the running flag.
// Every write is passed on, repeated ones included.

uint8_t mem68k_fetch_ctrl_byte(uint32_t a) {
    if (a == Z80_BUSREQ) return cpuz80_running ? 1 : 0;
    emu_log_warn("%08X [CTRL] Invalid memory fetch (byte) 0x%X", pc(), a - CTRL_BASE);
    return 0;
}

uint16_t mem68k_fetch_ctrl_word(uint32_t a) {
    if (a == Z80_BUSREQ) return cpuz80_running ? 0x0100 : 0;
    emu_log_warn("%08X [CTRL] Invalid memory fetch (word) 0x%X", pc(), a - CTRL_BASE);
    return 0;
}

uint32_t mem68k_fetch_ctrl_long(uint32_t a) {
    emu_log_warn("%08X [CTRL] Invalid memory fetch (long) 0x%X", pc(), a - CTRL_BASE);
    return 0;
}

void mem68k_store_ctrl_byte(uint32_t a, uint8_t v) {
    switch (a) {
    case Z80_BUSREQ: z80_bus(v & 1); break;
    case Z80_RESET: z80_reset_line(v & 1); break;
    // The memory-mode register and the odd halves of the Z80 registers.
    case CTRL_BASE:
    case CTRL_BASE + 1:
    case Z80_BUSREQ + 1:
    case Z80_RESET + 1: break;
    default: emu_log_warn("%08X [CTRL] Invalid memory store (byte) 0x%X", pc(), a - CTRL_BASE);
    }
}

void mem68k_store_ctrl_word(uint32_t a, uint16_t v) {
    switch (a) {
    case Z80_BUSREQ: z80_bus(v & 0x100); break;
    case Z80_RESET: z80_reset_line(v & 0x100); break;
    case CTRL_BASE: break;
    default: emu_log_warn("%08X [CTRL] Invalid memory store (word) 0x%X", pc(), a - CTRL_BASE);
    }
}

void mem68k_store_ctrl_long(uint32_t, uint32_t) {}

// VDP, 0xC00000-0xC00FFF: data port at 0-3, control port at 4-7, HV counter at 8,
// the PSG at 0x11.

uint16_t mem68k_hvcounter() {
    uint32_t total = vdp_timing.lines_total;
    uint32_t line = vdp_timing.line;
    // Past the line's H-interrupt point the counter still shows the line before.
    if (vdp_timing.hint_passed) line = line ? line - 1 : total - 1;
    // The counter starts at 0 on the first visible line and counts on through the
    // vertical blank; part of the way through the retrace it jumps back (NTSC from 0xEA
    // to 0xE5, PAL from 0x101 to 0xCA here, where the frame has 312 lines), so that it
    // reads 0xFF on the line before the first visible one.
    uint32_t v = total ? (line + total - vdp_timing.line_first % total) % total : line;
    uint32_t resumes = total > 262 ? 0xCA : 0xE5;
    if (total > 256 && v >= resumes + (total - 256)) v -= total - 256;
    v &= 0xFF;
    if (vdp_state.regs[12] & 0x06) v &= 0xFE;
    return uint16_t(v << 8 | vdp_hcounter());
}

uint16_t mem68k_fetch_vdp_word(uint32_t a) {
    uint32_t off = a - VDP_BASE;
    switch (off >> 1) {
    case 0:
    case 1: return vdp_dataread();
    case 2:
    case 3: return vdp_status();
    case 4: return mem68k_hvcounter();
    case 8: emu_log_warn("%08X [VDP] PSG/prohibited word fetch.", pc()); return 0;
    default: emu_log_warn("%08X [VDP] Invalid memory fetch (word) 0x%X", pc(), off); return 0;
    }
}

// The port answers a byte read with a whole word read: a data byte costs a data word
// and either status byte is a full status read.
uint8_t mem68k_fetch_vdp_byte(uint32_t a) {
    uint16_t w = mem68k_fetch_vdp_word(a & ~1u);
    return uint8_t(a & 1 ? w : w >> 8);
}

// A long access is two word accesses on the bus, the high word at the address and the
// low word two bytes on, so a long that straddles two ports reaches both: a long read
// of the control port is two status reads, one at 0xC00006 a status read then the HV
// counter.
uint32_t mem68k_fetch_vdp_long(uint32_t a) {
    uint32_t off = a - VDP_BASE;
    if (off < 8) {
        uint32_t high = mem68k_fetch_vdp_word(a);
        return high << 16 | mem68k_fetch_vdp_word(a + 2);
    }
    if (off < 0xA) emu_log_warn("%08X [VDP] Long fetch from hv/prohibited 0x%X", pc(), off);
    else emu_log_warn("%08X [VDP] Invalid memory fetch (word) 0x%X", pc(), off);
    return 0;
}

// A byte written to the data or control port lands on both halves of the bus.
void mem68k_store_vdp_byte(uint32_t a, uint8_t v) {
    uint32_t off = a - VDP_BASE;
    uint16_t both = uint16_t(v * 0x0101);
    if (off < 4) vdp_datawrite(both);
    else if (off < 8) vdp_ctrlwrite(both);
    else if (off < 0xA) emu_log_warn("%08X [VDP] Byte store to hv counter 0x%X", pc(), off);
    else if (off == 0x11) sound_psg_write(v);
    else emu_log_warn("%08X [VDP] Invalid memory store (byte) 0x%X", pc(), off);
}

void mem68k_store_vdp_word(uint32_t a, uint16_t v) {
    uint32_t off = a - VDP_BASE;
    switch (off >> 1) {
    case 0:
    case 1: vdp_datawrite(v); break;
    case 2:
    case 3: vdp_ctrlwrite(v); break;
    case 4: emu_log_warn("%08X [VDP] Word store to hv counter 0x%X", pc(), off); break;
    case 8: emu_log_warn("%08X [VDP] PSG/prohibited word store.", pc()); break;
    default: emu_log_warn("%08X [VDP] Invalid memory store (word) 0x%X", pc(), off);
    }
}

// Two word stores: at 0xC00002 a data write then a control write, at 0xC00006 a
// control write then a write to the HV counter, which takes nothing.
void mem68k_store_vdp_long(uint32_t a, uint32_t v) {
    uint32_t off = a - VDP_BASE;
    // The usual ones first: two data words, or a whole command.
    if (off == 0) {
        vdp_datawrite(uint16_t(v >> 16));
        vdp_datawrite(uint16_t(v));
        return;
    }
    if (off == 4) {
        vdp_ctrlwrite(uint16_t(v >> 16));
        vdp_ctrlwrite(uint16_t(v));
        return;
    }
    if (off < 8) {
        mem68k_store_vdp_word(a, uint16_t(v >> 16));
        if (off < 6) mem68k_store_vdp_word(a + 2, uint16_t(v));
        return;
    }
    if (off < 0xA) emu_log_warn("%08X [VDP] Long store to hv/prohibited 0x%X", pc(), off);
    else emu_log_warn("%08X [VDP] Invalid memory store (long) 0x%X", pc(), off);
}
