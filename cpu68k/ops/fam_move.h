#pragma once
// MOVE.B, MOVE.W, MOVE.L.
#include "cpu68k/ops/op_common.h"

// The source is read completely (address, register step, value) before the
// destination is resolved: MOVE.W (A0)+,(A0)+ reads at A0 and writes at A0 + 2.
template <cpu68k_opdef D, bool F>
inline void cpu68k_fam_move(const ipc_entry* e) {
    uint32_t v = cpu68k_ea_read(cpu68k_src<D>(e));
    cpu68k_ea_write(cpu68k_dst<D>(e), v);
    if constexpr (F) cpu68k_flags_logic<D.size>(v);
    cpu68k_next<D>();
}
