#pragma once
// Bcc and BRA: the target was computed when the block was decoded.
#include "cpu68k/ops/op_common.h"

template <cpu68k_opdef D, bool F>
inline void cpu68k_fam_bcc(const ipc_entry* e) {
    if (cpu68k_cond(D.cond, cpu68k_sr)) cpu68k_pc = e->src;
    else cpu68k_next<D>();
}
