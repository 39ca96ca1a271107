#pragma once
// NEG <ea>: 0 - operand, flagged as a subtraction from 0 (C and X set unless the
// operand was 0).
#include "cpu68k/ops/op_common.h"

template <cpu68k_opdef D, bool F>
inline void cpu68k_fam_neg(const ipc_entry* e) {
    constexpr int SZ = D.size;
    auto ea = cpu68k_src<D>(e);
    uint32_t d = cpu68k_ea_read(ea);
    uint32_t r = (0u - d) & cpu68k_size_mask<SZ>;
    cpu68k_ea_write(ea, r);
    if constexpr (F) cpu68k_flags_sub<SZ>(d, 0, r);
    cpu68k_next<D>();
}
