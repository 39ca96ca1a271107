#pragma once
// Line F opcodes: vector 11 with the opcode's own address stacked.
#include "cpu68k/ops/op_common.h"

template <cpu68k_opdef D, bool F>
inline void cpu68k_fam_linef(const ipc_entry*) {
    cpu68k_exception(11, cpu68k_pc);
}
