#pragma once
// RTE (privileged): SR and pc from the stack frame; returning to user mode exchanges
// the stack pointers.
#include "cpu68k/ops/op_common.h"

template <cpu68k_opdef D, bool F>
inline void cpu68k_fam_rte(const ipc_entry*) {
    if (!cpu68k_supervisor<D>()) return;
    uint32_t a7 = cpu68k_regs.a[7];
    uint32_t sr = cpu68k_read<CPU68K_WORD>(a7);
    uint32_t pc = cpu68k_read<CPU68K_LONG>(a7 + 2);
    cpu68k_regs.a[7] = a7 + 6;
    cpu68k_set_sr(sr);
    cpu68k_pc = pc;
}
