#pragma once
// Line A opcodes: vector 10 with the opcode's own address stacked.
#include "cpu68k/ops/op_common.h"

template <cpu68k_opdef D, bool F>
inline void cpu68k_fam_linea(const ipc_entry*) {
    cpu68k_exception(10, cpu68k_pc);
}
