#pragma once
// UNLK An: An is reloaded from the long it points at and A7 ends just above that long.
#include "cpu68k/ops/op_common.h"

template <cpu68k_opdef D, bool F>
inline void cpu68k_fam_unlk(const ipc_entry* e) {
    uint32_t n = cpu68k_src_reg<D>(e);
    uint32_t frame = cpu68k_regs.a[n];
    cpu68k_regs.a[n] = cpu68k_read<CPU68K_LONG>(frame);
    cpu68k_regs.a[7] = frame + 4;
    cpu68k_next<D>();
}
