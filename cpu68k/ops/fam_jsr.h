#pragma once
// JSR <ea>: the address is taken with A7 as it was, then the return address pushed.
#include "cpu68k/ops/op_common.h"

template <cpu68k_opdef D, bool F>
inline void cpu68k_fam_jsr(const ipc_entry* e) {
    uint32_t target = cpu68k_src<D>(e).v;
    cpu68k_push_long(cpu68k_next_pc<D>());
    cpu68k_pc = target;
}
