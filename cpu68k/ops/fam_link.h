#pragma once
// LINK An,#d16: pushes An, points An at it and moves A7 by the signed displacement
// (LINK A6,#-8 makes room for 8 bytes of locals).
#include "cpu68k/ops/op_common.h"

template <cpu68k_opdef D, bool F>
inline void cpu68k_fam_link(const ipc_entry* e) {
    uint32_t n = cpu68k_src_reg<D>(e);
    uint32_t old = cpu68k_regs.a[n];
    cpu68k_push_long(old);
    cpu68k_regs.a[n] = cpu68k_regs.a[7];
    cpu68k_regs.a[7] += sign_extend16(e->dst);
    cpu68k_next<D>();
}
