#pragma once
// MOVEQ #d8,Dn: the data was sign-extended when the block was decoded.
#include "cpu68k/ops/op_common.h"

template <cpu68k_opdef D, bool F>
inline void cpu68k_fam_moveq(const ipc_entry* e) {
    uint32_t v = e->src;
    cpu68k_regs.d[cpu68k_dst_reg<D>(e)] = v;
    if constexpr (F) cpu68k_flags_logic<CPU68K_LONG>(v);
    cpu68k_next<D>();
}
