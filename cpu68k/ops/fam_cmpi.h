#pragma once
// CMPI #imm,<ea>: destination - immediate for the flags only.
#include "cpu68k/ops/op_common.h"

template <cpu68k_opdef D, bool F>
inline void cpu68k_fam_cmpi(const ipc_entry* e) {
    uint32_t s = cpu68k_ea_read(cpu68k_src<D>(e));
    uint32_t d = cpu68k_ea_read(cpu68k_dst<D>(e));
    if constexpr (F) cpu68k_flags_cmp<D.size>(s, d, (d - s) & cpu68k_size_mask<D.size>);
    cpu68k_next<D>();
}
