#pragma once
// SUBI #imm,<ea>.
#include "cpu68k/ops/imm_ops.h"

template <cpu68k_opdef D, bool F>
inline void cpu68k_fam_subi(const ipc_entry* e) {
    cpu68k_imm_op<D, F, cpu68k_imm_alu::SUB>(e);
}
