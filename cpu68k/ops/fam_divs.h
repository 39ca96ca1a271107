#pragma once
// DIVS <ea>,Dn: signed 32 / 16 bits.
#include "cpu68k/ops/muldiv.h"

template <cpu68k_opdef D, bool F>
inline void cpu68k_fam_divs(const ipc_entry* e) {
    cpu68k_divide<D, F, true>(e);
}
