#pragma once
// BCHG: inverts one bit.
#include "cpu68k/ops/bit_ops.h"

template <cpu68k_opdef D, bool F>
inline void cpu68k_fam_bchg(const ipc_entry* e) {
    cpu68k_bit<D, cpu68k_bit_op::CHG>(e);
}
