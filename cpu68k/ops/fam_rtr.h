#pragma once
// RTR: the CCR (all eight bits of the low byte) and pc from the stack; the system byte
// of the SR is kept.
#include "cpu68k/ops/op_common.h"

template <cpu68k_opdef D, bool F>
inline void cpu68k_fam_rtr(const ipc_entry*) {
    uint32_t a7 = cpu68k_regs.a[7];
    uint32_t ccr = cpu68k_read<CPU68K_WORD>(a7);
    uint32_t pc = cpu68k_read<CPU68K_LONG>(a7 + 2);
    cpu68k_regs.a[7] = a7 + 6;
    cpu68k_set_ccr(ccr);
    cpu68k_pc = pc;
}
