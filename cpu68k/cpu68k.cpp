/*
 * Holds the 68000's global registers, work RAM and clock count, and copies them into and out of
 * the saved-state block. Init clears the registers and builds the lowest-set-bit table. Reset
 * allocates the work RAM on first use, so a save before any reset writes zeros and a restore skips
 * the RAM. take_clocks hands over the frame's clocks and restarts the count.
 */
#include "cpu68k/cpu68k.h"

#include <cstring>
#include <new>

#include "base/byteorder.h"
#include "base/emu.h"
#include "cpu68k/mem68k.h"

cpu68k_state cpu68k_regs;
uint8_t* cpu68k_ram;
int32_t cpu68k_clocks;
int cpu68k_halted;
int cpu68k_hold_irq;

uint8_t cpu68k_lsb_table[256];

void cpu68k_save_state(uint8_t* out) {
    if (cpu68k_ram) std::memcpy(out, cpu68k_ram, 0x10000);
    else std::memset(out, 0, 0x10000);
    // Two zero bytes fill the gap between the 64 KB of RAM and the registers at 0x10002.
    write_le16(out + 0x10000, 0);
    uint8_t* p = out + CPU68K_STATE_AT_REGS;
    const cpu68k_state& r = cpu68k_regs;
    write_le32(p + 0, r.pc);
    write_le32(p + 4, r.sp);
    write_le32(p + 8, r.sr);
    write_le16(p + 12, r.stopped);
    write_le16(p + 14, r.spare1);
    for (int i = 0; i < 8; i++) write_le32(p + 16 + 4 * i, r.d[i]);
    for (int i = 0; i < 8; i++) write_le32(p + 48 + 4 * i, r.a[i]);
    write_le16(p + 80, r.pending);
    write_le16(p + 82, r.spare2);
}

void cpu68k_restore_state(const uint8_t* in) {
    if (cpu68k_ram) std::memcpy(cpu68k_ram, in, 0x10000);
    const uint8_t* p = in + CPU68K_STATE_AT_REGS;
    cpu68k_state& r = cpu68k_regs;
    r.pc = read_le32(p + 0);
    r.sp = read_le32(p + 4);
    r.sr = read_le32(p + 8);
    r.stopped = read_le16(p + 12);
    r.spare1 = read_le16(p + 14);
    for (int i = 0; i < 8; i++) r.d[i] = read_le32(p + 16 + 4 * i);
    for (int i = 0; i < 8; i++) r.a[i] = read_le32(p + 48 + 4 * i);
    // Interrupt levels run from 1 to 7.
    uint16_t pending = read_le16(p + 80);
    // A stored level above 7, such as 9, becomes 7.
    r.pending = pending > 7 ? 7 : pending;
    r.spare2 = read_le16(p + 82);
}

int cpu68k_init() {
    // The opcode tables are built with the program; only the run-time state is made here.
    std::memset(&cpu68k_regs, 0, sizeof cpu68k_regs);
    cpu68k_hold_irq = 0;
    for (int i = 0; i < 256; i++) {
        int bit = 0;
        while (bit < 8 && !(i >> bit & 1)) bit++;
        cpu68k_lsb_table[i] = uint8_t(bit);
    }
    emu_log_info("CPU: %d instructions supported by %d routines", cpu68k_opcode_count, int(cpu68k_iib_count));
    return 0;
}

void cpu68k_reset() {
    cpu68k_halted = 0;
    if (!cpu68k_ram) {
        cpu68k_ram = new (std::nothrow) uint8_t[CPU68K_RAM_BYTES];
        if (!cpu68k_ram) {
            emu_error("Out of memory");
            return;
        }
        // Only the first allocation clears the 4 spare bytes; later resets clear the 64 KB alone.
        std::memset(cpu68k_ram, 0, CPU68K_RAM_BYTES);
    }
    std::memset(cpu68k_ram, 0, 0x10000);
    // The pc and the stack pointer are longs fetched through bank 0's handler from addresses 4 and
    // 0.
    cpu68k_regs.pc = mem68k_fetch_long_table[0](4);
    cpu68k_regs.a[7] = mem68k_fetch_long_table[0](0);
    // The upper 16 bits are kept; the low 16 hold only the S bit, so the interrupt mask and the
    // flags are zero.
    cpu68k_regs.sr = (cpu68k_regs.sr & 0xFFFF0000u) | 0x2000;
    cpu68k_regs.stopped = 0;
    // A level that was pending, or a hold left over from a stall, must not reach the
    // program that starts now.
    cpu68k_regs.pending = 0;
    cpu68k_hold_irq = 0;
    cpu68k_clocks = 0;
    cpu68k_clear_cache();
}

int32_t cpu68k_take_clocks() {
    int32_t clocks = cpu68k_clocks;
    cpu68k_clocks = 0;
    return clocks;
}
