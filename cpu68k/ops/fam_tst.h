#pragma once
// TST: the logic flags of the operand; nothing is written.
#include "cpu68k/ops/op_common.h"

template <cpu68k_opdef D, bool F>
inline void cpu68k_fam_tst(const ipc_entry* e) {
    uint32_t v = cpu68k_ea_read(cpu68k_src<D>(e));
    if constexpr (F) cpu68k_flags_logic<D.size>(v);
    cpu68k_next<D>();
}
