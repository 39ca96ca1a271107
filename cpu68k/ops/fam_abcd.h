#pragma once
// ABCD Dy,Dx and ABCD -(Ay),-(Ax): destination + source + X in decimal.
#include "cpu68k/ops/decimal.h"

template <cpu68k_opdef D, bool F>
inline void cpu68k_fam_abcd(const ipc_entry* e) {
    cpu68k_decimal<D, F, false>(e);
}
