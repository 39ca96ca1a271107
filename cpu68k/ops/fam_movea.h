#pragma once
// MOVEA.W and MOVEA.L: the whole address register, a word sign-extended; no flags.
#include "cpu68k/ops/op_common.h"

template <cpu68k_opdef D, bool F>
inline void cpu68k_fam_movea(const ipc_entry* e) {
    uint32_t v = cpu68k_ea_read(cpu68k_src<D>(e));
    cpu68k_regs.a[cpu68k_dst_reg<D>(e)] = cpu68k_sext<D.size>(v);
    cpu68k_next<D>();
}
