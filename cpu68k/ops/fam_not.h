/*
 * Complements the operand in place and flags it as a logic result.
 */
#pragma once
// NOT <ea>: the one's complement.
#include "cpu68k/ops/op_common.h"

template <cpu68k_opdef D, bool F>
inline void cpu68k_fam_not(const ipc_entry* e) {
    constexpr int SZ = D.size;
    auto ea = cpu68k_src<D>(e);
    // The mask drops high bits that the complement sets: a byte of 0x0F becomes 0xF0.
    uint32_t r = ~cpu68k_ea_read(ea) & cpu68k_size_mask<SZ>;
    cpu68k_ea_write(ea, r);
    if constexpr (F) cpu68k_flags_logic<SZ>(r);
    cpu68k_next<D>();
}
