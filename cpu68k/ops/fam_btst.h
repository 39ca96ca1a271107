#pragma once
// BTST: tests one bit; BTST Dn,#byte tests a bit of the instruction's own immediate.
#include "cpu68k/ops/bit_ops.h"

template <cpu68k_opdef D, bool F>
inline void cpu68k_fam_btst(const ipc_entry* e) {
    cpu68k_bit<D, cpu68k_bit_op::TST>(e);
}
