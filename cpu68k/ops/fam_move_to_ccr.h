#pragma once
// MOVE <ea>,CCR: a byte operation. The byte at the operand (a memory operand's own
// address, a register's bits 0-7, the immediate's low byte) replaces all eight bits of
// the CCR. Both handler variants load it.
#include "cpu68k/ops/op_common.h"

template <cpu68k_opdef D, bool F>
inline void cpu68k_fam_move_to_ccr(const ipc_entry* e) {
    cpu68k_set_ccr(cpu68k_ea_read(cpu68k_src<D>(e)));
    cpu68k_next<D>();
}
