#pragma once
// LEA <ea>,An: the whole 32-bit effective address.
#include "cpu68k/ops/op_common.h"

template <cpu68k_opdef D, bool F>
inline void cpu68k_fam_lea(const ipc_entry* e) {
    cpu68k_regs.a[cpu68k_dst_reg<D>(e)] = cpu68k_src<D>(e).v;
    cpu68k_next<D>();
}
