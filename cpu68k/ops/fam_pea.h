#pragma once
// PEA <ea>: the address is taken with A7 as it was (PEA 4(A7) pushes the old A7 + 4),
// then pushed as one long.
#include "cpu68k/ops/op_common.h"

template <cpu68k_opdef D, bool F>
inline void cpu68k_fam_pea(const ipc_entry* e) {
    uint32_t a = cpu68k_src<D>(e).v;
    cpu68k_push_long(a);
    cpu68k_next<D>();
}
