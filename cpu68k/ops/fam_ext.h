#pragma once
// EXT.W (byte to word) and EXT.L (word to long).
#include "cpu68k/ops/op_common.h"

template <cpu68k_opdef D, bool F>
inline void cpu68k_fam_ext(const ipc_entry* e) {
    uint32_t& r = cpu68k_regs.d[cpu68k_src_reg<D>(e)];
    if constexpr (D.size == CPU68K_WORD) r = (r & 0xFFFF0000u) | (sign_extend8(r) & 0xFFFF);
    else r = sign_extend16(r);
    if constexpr (F) cpu68k_flags_logic<D.size>(r);
    cpu68k_next<D>();
}
