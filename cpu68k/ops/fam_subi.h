/*
 * SUBI runs through the general two-operand routine, flagged as a subtraction.
 */
#pragma once
// SUBI #imm,<ea>.
#include "cpu68k/ops/dyadic.h"

template <cpu68k_opdef D, bool F>
inline void cpu68k_fam_subi(const ipc_entry* e) {
    cpu68k_dyadic<D, F, cpu68k_dyadic_op::SUB>(e);
}
