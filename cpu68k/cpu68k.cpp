#include "cpu68k/cpu68k.h"

#include <cstring>
#include <new>

#include "core/emu.h"

// Stand-in until the instruction tables and block cache exist: the CPU only spends
// its budget.

cpu68k_state cpu68k_regs;
uint8_t* cpu68k_ram;
int32_t cpu68k_clocks;
int cpu68k_halted;
int cpu68k_hold_irq;

int cpu68k_init() {
    std::memset(&cpu68k_regs, 0, sizeof cpu68k_regs);
    cpu68k_hold_irq = 0;
    return 0;
}

void cpu68k_reset() {
    if (!cpu68k_ram) {
        cpu68k_ram = new (std::nothrow) uint8_t[CPU68K_RAM_BYTES];
        if (!cpu68k_ram) {
            emu_error("Out of memory");
            return;
        }
    }
    std::memset(cpu68k_ram, 0, 0x10000);
    cpu68k_regs.sr = (cpu68k_regs.sr & 0xFFFF0000u) | 0x2000;
    cpu68k_regs.stopped = 0;
    cpu68k_clocks = 0;
}

int32_t cpu68k_execute(int32_t budget) {
    cpu68k_clocks += budget;
    return 0;
}

void cpu68k_take_clocks() {
    cpu68k_clocks = 0;
}

void cpu68k_interrupt(int level) {
    cpu68k_regs.pending = uint16_t(level);
}
