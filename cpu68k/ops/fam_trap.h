#pragma once
// TRAP #n: vector 32 + n, the next instruction's address stacked.
#include "cpu68k/ops/op_common.h"

template <cpu68k_opdef D, bool F>
inline void cpu68k_fam_trap(const ipc_entry* e) {
    cpu68k_exception(32 + e->src, cpu68k_next_pc<D>());
}
