// Exceptions and autovectored interrupts.
#include "base/emu.h"
#include "cpu68k/cpu68k.h"
#include "cpu68k/mem68k.h"
#include "cpu68k/ops/op_common.h"

namespace {

// Enters supervisor mode and stacks the pc and the SR from before the exception, so
// that RTE goes back to the mode the program was in.
void stack_frame(uint32_t stacked_pc) {
    uint32_t old_sr = cpu68k_sr;
    if (!(old_sr & CPU68K_SR_S)) {
        cpu68k_sr |= CPU68K_SR_S;
        uint32_t t = cpu68k_regs.a[7];
        cpu68k_regs.a[7] = cpu68k_regs.sp;
        cpu68k_regs.sp = t;
    }
    cpu68k_push_long(stacked_pc);
    cpu68k_push_word(old_sr & 0xFFFF);
}

void keep_pending(int level) {
    if (level > cpu68k_regs.pending) cpu68k_regs.pending = uint16_t(level);
}

}  // namespace

void cpu68k_exception(uint32_t vector, uint32_t stacked_pc) {
    // The interrupt mask and the T bit stay as they were: tracing is not modelled.
    stack_frame(stacked_pc);
    cpu68k_pc = mem68k_fetch_long((vector * 4) & 0xFFFFFF);
    cpu68k_block_left = 1;
}

void cpu68k_autovector(int level) {
    uint32_t mask = (cpu68k_sr >> 8) & 7;
    bool allowed = (uint32_t(level) > mask || level == 7) && !cpu68k_hold_irq;
    if (!allowed) {
        // A lower request never displaces a higher one that is still waiting.
        keep_pending(level);
        if (emu_log_on) emu_log_interrupt("%08X autovector %d pending", unsigned(cpu68k_pc), level);
        return;
    }
    if (cpu68k_regs.stopped) {
        cpu68k_regs.stopped = 0;
        cpu68k_pc += 4;
    }
    stack_frame(cpu68k_pc);
    cpu68k_sr = (cpu68k_sr & ~(CPU68K_SR_T | CPU68K_SR_MASK)) | uint32_t(level & 7) << 8;
    uint32_t old_pc = cpu68k_pc;
    cpu68k_pc = mem68k_fetch_long(uint32_t(24 + level) * 4);
    if (emu_log_on)
        emu_log_interrupt("AUTOVECTOR %d: %X -> %X", level, unsigned(old_pc), unsigned(cpu68k_pc));
    if (cpu68k_regs.pending == level) cpu68k_regs.pending = 0;
}

void cpu68k_interrupt(int level) {
    // During a DMA stall, and from anything nested inside a run, the request waits for
    // the start of the next run: the running pc and sr are not at an instruction
    // boundary that this call could see.
    if (cpu68k_hold_irq || cpu68k_running) {
        keep_pending(level);
        return;
    }
    cpu68k_pc = cpu68k_regs.pc;
    cpu68k_sr = cpu68k_regs.sr;
    cpu68k_autovector(level);
    cpu68k_regs.pc = cpu68k_pc;
    cpu68k_regs.sr = cpu68k_sr;
}
