#pragma once
// STOP #imm (privileged): loads SR and waits for an interrupt with pc on the STOP;
// taking the interrupt moves pc past it. While stopped, the STOP runs again without
// effect.
#include "cpu68k/ops/op_common.h"

template <cpu68k_opdef D, bool F>
inline void cpu68k_fam_stop(const ipc_entry* e) {
    if (cpu68k_regs.stopped) return;
    if (!(cpu68k_sr & CPU68K_SR_S) || !(e->src & CPU68K_SR_S)) {
        cpu68k_exception(8, cpu68k_next_pc<D>());
        return;
    }
    cpu68k_set_sr(e->src);
    cpu68k_regs.stopped = 1;
}
