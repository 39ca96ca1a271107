#pragma once
// MULS <ea>,Dn: signed 16 x 16 bits.
#include "cpu68k/ops/muldiv.h"

template <cpu68k_opdef D, bool F>
inline void cpu68k_fam_muls(const ipc_entry* e) {
    cpu68k_multiply<D, F, true>(e);
}
