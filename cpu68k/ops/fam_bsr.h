#pragma once
// BSR: the address of the next instruction goes on the stack.
#include "cpu68k/ops/op_common.h"

template <cpu68k_opdef D, bool F>
inline void cpu68k_fam_bsr(const ipc_entry* e) {
    cpu68k_push_long(cpu68k_next_pc<D>());
    cpu68k_pc = e->src;
}
