#pragma once
// CLR <ea>. The 68000 reads a memory operand before writing 0 to it, which a
// read-sensitive port can see, so the read is made here too.
#include "cpu68k/ops/op_common.h"

template <cpu68k_opdef D, bool F>
inline void cpu68k_fam_clr(const ipc_entry* e) {
    constexpr int SZ = D.size;
    auto ea = cpu68k_src<D>(e);
    if constexpr (cpu68k_is_memory<D.stype>) (void)cpu68k_ea_read(ea);
    cpu68k_ea_write(ea, 0);
    if constexpr (F) cpu68k_flags_logic<SZ>(0);
    cpu68k_next<D>();
}
