#pragma once
// MOVE An,USP and MOVE USP,An (privileged): the user stack pointer is the inactive
// stack pointer while S is set.
#include "cpu68k/ops/op_common.h"

template <cpu68k_opdef D, bool F>
inline void cpu68k_fam_move_usp(const ipc_entry* e) {
    if (!cpu68k_supervisor<D>()) return;
    if constexpr (D.mnemonic == CPU68K_M_MOVETUSP) cpu68k_regs.sp = cpu68k_regs.a[cpu68k_src_reg<D>(e)];
    else cpu68k_regs.a[cpu68k_dst_reg<D>(e)] = cpu68k_regs.sp;
    cpu68k_next<D>();
}
