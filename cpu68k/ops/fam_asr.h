#pragma once
// ASR: arithmetic shift right.
#include "cpu68k/ops/shift.h"

template <cpu68k_opdef D, bool F>
inline void cpu68k_fam_asr(const ipc_entry* e) {
    cpu68k_shift<D, F, cpu68k_shift_kind::AS, false>(e);
}
