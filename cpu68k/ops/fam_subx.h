#pragma once
// SUBX Dy,Dx and SUBX -(Ay),-(Ax): destination - source - X.
#include "cpu68k/ops/dyadic.h"

template <cpu68k_opdef D, bool F>
inline void cpu68k_fam_subx(const ipc_entry* e) {
    cpu68k_extended<D, F, true>(e);
}
