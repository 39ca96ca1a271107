#pragma once
// SWAP Dn: exchanges the register's halves.
#include "cpu68k/ops/op_common.h"

template <cpu68k_opdef D, bool F>
inline void cpu68k_fam_swap(const ipc_entry* e) {
    uint32_t& r = cpu68k_regs.d[cpu68k_src_reg<D>(e)];
    r = r >> 16 | r << 16;
    if constexpr (F) cpu68k_flags_logic<CPU68K_LONG>(r);
    cpu68k_next<D>();
}
