/*
 * Loads pc with the operand's address, not its contents; nothing is pushed.
 */
#pragma once
// JMP <ea>.
#include "cpu68k/ops/op_common.h"

template <cpu68k_opdef D, bool F>
inline void cpu68k_fam_jmp(const ipc_entry* e) {
    cpu68k_pc = cpu68k_src<D>(e).v;
}
