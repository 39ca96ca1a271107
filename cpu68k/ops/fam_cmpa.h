#pragma once
// CMPA.W and CMPA.L: An - source on all 32 bits, a word source sign-extended first.
#include "cpu68k/ops/op_common.h"

template <cpu68k_opdef D, bool F>
inline void cpu68k_fam_cmpa(const ipc_entry* e) {
    uint32_t s = cpu68k_sext<D.size>(cpu68k_ea_read(cpu68k_src<D>(e)));
    uint32_t d = cpu68k_regs.a[cpu68k_dst_reg<D>(e)];
    if constexpr (F) cpu68k_flags_cmp<CPU68K_LONG>(s, d, d - s);
    cpu68k_next<D>();
}
