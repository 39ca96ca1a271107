/*
 * Forwards to cpu68k_address_arith with SUB false; F is ignored, so flags stay untouched.
 */
#pragma once
// ADDA.W and ADDA.L.
#include "cpu68k/ops/dyadic.h"

template <cpu68k_opdef D, bool F>
inline void cpu68k_fam_adda(const ipc_entry* e) {
    cpu68k_address_arith<D, false>(e);
}
