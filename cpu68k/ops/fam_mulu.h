#pragma once
// MULU <ea>,Dn: unsigned 16 x 16 bits.
#include "cpu68k/ops/muldiv.h"

template <cpu68k_opdef D, bool F>
inline void cpu68k_fam_mulu(const ipc_entry* e) {
    cpu68k_multiply<D, F, false>(e);
}
