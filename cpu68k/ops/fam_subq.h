/*
 * Forwards to cpu68k_quick with F passed through and its last argument true.
 */
#pragma once
// SUBQ #q,<ea>.
#include "cpu68k/ops/quick.h"

template <cpu68k_opdef D, bool F>
inline void cpu68k_fam_subq(const ipc_entry* e) {
    cpu68k_quick<D, F, true>(e);
}
