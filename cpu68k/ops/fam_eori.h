/*
 * Routes EORI through cpu68k_imm_op, which flags the result as a logic operation.
 */
#pragma once
// EORI #imm,<ea>.
#include "cpu68k/ops/imm_ops.h"

template <cpu68k_opdef D, bool F>
inline void cpu68k_fam_eori(const ipc_entry* e) {
    cpu68k_imm_op<D, F, cpu68k_imm_alu::EOR>(e);
}
