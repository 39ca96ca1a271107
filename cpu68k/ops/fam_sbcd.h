#pragma once
// SBCD Dy,Dx and SBCD -(Ay),-(Ax): destination - source - X in decimal.
#include "cpu68k/ops/decimal.h"

template <cpu68k_opdef D, bool F>
inline void cpu68k_fam_sbcd(const ipc_entry* e) {
    cpu68k_decimal<D, F, true>(e);
}
